/*
 * Changes environment variables after noting what each held, and has the destructor write the
 * notes back. Both set and unset go through remember first, and assign picks one of them.
 */
#include "env_guard.h"

#include <stdlib.h>

namespace test_support {

EnvGuard::~EnvGuard()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void EnvGuard::remember(const std::string& name)
{
    // Only the first change is noted: with A=1 set to 2 and then 3, a second note would bring back
    // 2.
    if (saved_.count(name))
        return;
    const char* value = ::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void EnvGuard::set(const std::string& name, const std::string& value)
{
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::unset(const std::string& name)
{
    remember(name);
    ::unsetenv(name.c_str());
}

void EnvGuard::assign(const std::string& name, const std::optional<std::string>& value)
{
    value ? set(name, *value) : unset(name);
}

} // namespace test_support
