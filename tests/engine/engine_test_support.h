#pragma once

// Helpers shared by the engine tests: temporary folders, environment
// overrides, fixture engines and a recording StartupUi.

#include "engine/startup_ui.h"
#include "platform/path_service.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine_test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it when dropped.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets or unsets variables for the life of the object and restores them after.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

void write_file(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0644));
std::string read_file(const fs::path& path);

// The fake engine script of fixtures/, copied to `destination` as an executable.
void install_fake_engine(const fs::path& destination);

// A built-in runtime at `runtime`: python/bin/python3 is the fake engine,
// node/node an empty executable, agents a folder.
void make_fake_runtime(const fs::path& runtime);

// Polls `condition` until it holds or `limit` passes; gives its last answer.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The messages of the shell's own log lines ("[desktop <seconds>] <message>"),
// in file order; lines the engine wrote are left out.
std::vector<std::string> shell_log_messages(const fs::path& log_path);

// The process has ended (gone, or a zombie not yet reaped).
bool process_ended(pid_t pid);

// The platform path service, pretending the executable lives at `executable`.
platform::PathService path_service_with_executable(const fs::path& executable);

// Records what the start-up sequence asks of the window.
class FakeUi : public kestrum_desktop::StartupUi {
public:
    struct Push {
        std::string kind, text, detail;
        bool operator==(const Push&) const = default;
    };
    void push_splash_state(const std::string& kind, const std::string& text, const std::string& detail) override;
    void navigate(const url::Url& address) override;

    std::vector<Push> pushes;
    std::vector<std::string> navigations; // serialised addresses
};

} // namespace engine_test
