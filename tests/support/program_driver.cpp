/*
 * Starts a program with posix_spawn under a changed environment and follows it until it is reaped.
 * Each constructor prepares the stream actions and hands them to start, which uses and destroys
 * them. pid_ is positive only while there is a child still to be reaped; wait_for_exit and
 * kill_hard set it back to -1, so that a later send or the destructor cannot signal an unrelated
 * process that was given the same id.
 */
#include "program_driver.h"

#include "wait.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

std::vector<std::string> environment_with(const std::vector<EnvChange>& changes)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        env.emplace_back(*entry);
    for (const auto& change : changes) {
        // The "=" makes the prefix match whole names: a change to HOME leaves HOMEPAGE=x alone.
        const std::string key = change.name + "=";
        // Old entries go before the new one is added, so a name occurs once and the last change to
        // it wins.
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(key); });
        if (change.value)
            env.push_back(key + *change.value);
    }
    return env;
}

ProgramDriver::ProgramDriver(const std::filesystem::path& program, const std::vector<EnvChange>& changes,
    const std::filesystem::path& stderr_path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    start(program, changes, actions);
}

ProgramDriver::ProgramDriver(
    const std::filesystem::path& program, const std::vector<EnvChange>& changes, WithoutStandardStreams)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addclose(&actions, fd);
    start(program, changes, actions);
}

void ProgramDriver::start(
    const std::filesystem::path& program, const std::vector<EnvChange>& changes, posix_spawn_file_actions_t& streams)
{
    std::vector<std::string> env = environment_with(changes);
    std::vector<char*> envp;
    // The pointers lead into the strings of `env`, which must stay unchanged until the spawn call
    // returns.
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program_text = program.string();
    char* argv[] = { program_text.data(), nullptr };
    // posix_spawn returns the error number instead of setting errno, and it does not search PATH.
    const int error = ::posix_spawn(&pid_, program_text.c_str(), &streams, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&streams);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program_text + ": " + std::strerror(error));
    }
}

ProgramDriver::~ProgramDriver()
{
    kill_hard();
}

std::optional<int> ProgramDriver::wait_for_exit(std::chrono::milliseconds timeout)
{
    int status = 0;
    // With no child left the condition holds at once, so the call returns nullopt without waiting
    // out the timeout.
    const bool ended = poll_until([&] { return pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout,
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    if (!ended || pid_ <= 0)
        return std::nullopt;
    pid_ = -1;
    return status;
}

void ProgramDriver::send(int signal)
{
    if (pid_ > 0)
        ::kill(pid_, signal);
}

void ProgramDriver::kill_hard()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    // A signal handler can interrupt the blocking wait; without the retry the child would stay a
    // zombie.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace test_support
