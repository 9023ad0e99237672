#pragma once

// The real kestrum-desktop program, started from outside as the desktop
// starts it: no arguments, this process's environment with the test's
// changes, its standard error in a file. Its window is found and closed
// through x_windows.h.

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One change to the environment a program starts with. A value sets the
// variable, the empty string included; no value removes it.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

// This process's environment with `changes` applied in order, as
// "NAME=value" entries.
std::vector<std::string> environment_with(const std::vector<EnvChange>& changes);

class ProgramDriver {
public:
    // Starts `program`; throws when it cannot be started.
    ProgramDriver(const std::filesystem::path& program, const std::vector<EnvChange>& changes,
        const std::filesystem::path& stderr_path);
    // Starts `program` with its standard input, output and error closed, as
    // a careless launcher may start it.
    struct WithoutStandardStreams {};
    ProgramDriver(const std::filesystem::path& program, const std::vector<EnvChange>& changes, WithoutStandardStreams);
    ~ProgramDriver(); // kills the program if it still runs
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once it has ended, within `timeout`; it is then reaped.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    void send(int signal);
    void kill_hard(); // SIGKILL, then reap

private:
    void start(const std::filesystem::path& program, const std::vector<EnvChange>& changes,
        posix_spawn_file_actions_t& streams);

    pid_t pid_ = -1;
};

} // namespace test_support
