/*
 * Runs the xdotool command as a child process and turns its wait status into a yes or no. run
 * spawns it, polls for its end while calling while_running_, and kills it at the limit; succeeds
 * and keys are built on run. The callback lets the caller keep other work going, such as a main
 * loop in the same process that has to answer the input being sent.
 */
#include "xdotool.h"

#include "program_driver.h"
#include "wait.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace test_support {

Xdotool::Xdotool(std::string display, std::function<void()> while_running)
    : display_(std::move(display))
    , while_running_(std::move(while_running))
{
    // An empty std::function would throw when called, so a short sleep takes its place.
    if (!while_running_)
        while_running_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
}

std::optional<int> Xdotool::run(const std::vector<std::string>& args, std::chrono::milliseconds limit) const
{
    std::vector<std::string> argv = { "xdotool" };
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (auto& arg : argv)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    std::vector<EnvChange> changes;
    // With an empty display_ the child inherits this process's DISPLAY unchanged.
    if (!display_.empty())
        changes.push_back({ "DISPLAY", display_ });
    std::vector<std::string> env = environment_with(changes);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Nothing to read from; what it says on standard error stays in the
    // test's output.
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Unlike posix_spawn, posix_spawnp looks the name up on PATH.
    const int error = ::posix_spawnp(&pid, argp[0], &streams, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&streams);
    if (error != 0)
        return std::nullopt;

    int status = 0;
    bool lost = false; // reaped by someone else: its status is unknown
    const bool ended = poll_until([&] {
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        // An interrupted call is simply asked again; another error, such as ECHILD, ends the
        // polling because no status can come any more.
        lost = result < 0 && errno != EINTR;
        return result == pid || lost;
    }, limit, while_running_);
    if (lost)
        return std::nullopt;
    if (ended)
        return status;
    ::kill(pid, SIGKILL);
    // The killed child is reaped here. Its status normally reports SIGKILL, so WIFEXITED is false
    // and succeeds gives false.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool Xdotool::succeeds(const std::vector<std::string>& args) const
{
    const auto status = run(args);
    // No status, death by signal and a nonzero exit code all count as failure.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool Xdotool::keys(unsigned long window, const std::vector<std::string>& keys, const Typing& typing) const
{
    const std::string id = std::to_string(window);
    // The delay goes to xdotool as a bare count in the unit of typing.delay.
    std::vector<std::string> typed = { "key", "--clearmodifiers", "--delay", std::to_string(typing.delay.count()) };
    typed.insert(typed.end(), keys.begin(), keys.end());
    // The keys are sent only if the activation succeeded, so they do not land in whichever window
    // had the focus before.
    if (typing.window_manager)
        return succeeds({ "windowactivate", "--sync", id }) && succeeds(typed);
    // One chain: after windowfocus the window is on xdotool's window stack,
    // and "key" sends to it.
    std::vector<std::string> chain = { "windowfocus", "--sync", id };
    chain.insert(chain.end(), typed.begin(), typed.end());
    return succeeds(chain);
}

} // namespace test_support
