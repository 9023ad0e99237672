#pragma once

// Sets and unsets environment variables of this process, and puts every
// touched one back as it was when dropped.

#include <map>
#include <optional>
#include <string>

namespace test_support {

class EnvGuard {
public:
    EnvGuard() = default;
    // Sets one variable for as long as the guard lives.
    EnvGuard(const std::string& name, const std::string& value) { set(name, value); }
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
    // Sets the variable to `value`, or unsets it when there is none.
    void assign(const std::string& name, const std::optional<std::string>& value);

private:
    void remember(const std::string& name);
    // The value each variable had before the first change; nothing when unset.
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace test_support
