#pragma once

// The real kestrum-desktop program, driven from outside as the desktop
// drives it: started with an environment of the test's choosing, its
// window found and closed through the X server, its end awaited.

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reliability {

// CLOCK_MONOTONIC in nanoseconds: the clock the fixture engines report on.
long long monotonic_ns();

// Makes this process the reaper of its orphaned descendants, so that the
// engine, the warm-up and the desktop opener of a killed program become its
// children and can be watched and reaped.
void become_subreaper();

// Reaps `pid` if it has ended; true once it is gone.
bool reap_if_ended(pid_t pid);

class Program {
public:
    // Starts the program with this process's environment plus `overrides`,
    // its standard error going to `stderr_path`.
    Program(const std::vector<std::pair<std::string, std::string>>& overrides, const std::filesystem::path& stderr_path);
    // Starts the program with its standard input, output and error closed,
    // as a careless launcher may start it.
    struct WithoutStandardStreams {};
    Program(const std::vector<std::pair<std::string, std::string>>& overrides, WithoutStandardStreams);
    ~Program(); // kills the program if it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once it has ended, within `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    void kill_hard(); // SIGKILL, then reap

    // The program's window, mapped and titled "Kestrum"; 0 if none within `timeout`.
    unsigned long wait_for_window(std::chrono::milliseconds timeout);
    // Asks the window to close, as a window manager's close button does.
    void close_window(unsigned long window);

private:
    // `streams` sets up the child's descriptors 0-2.
    void start(const std::vector<std::pair<std::string, std::string>>& overrides, posix_spawn_file_actions_t& streams);

    pid_t pid_ = -1;
    void* display_ = nullptr;
};

} // namespace reliability
