/*
 * Finds out whether bubblewrap can build a sandbox on this machine by running a trivial program in
 * one. try_sandbox checks that both tools are there, starts the trial, and waits for it up to the
 * given limit. A failed trial is explained by its exit status and the first line it wrote to
 * stderr.
 */
#include "window/app/sandbox_trial.h"

#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace window {

namespace {

    // Longer explanations are cut here: the reason goes into one log line.
    constexpr std::size_t reason_limit = 300;

    bool executable(const std::filesystem::path& program)
    {
        // A directory can pass the X_OK test too, hence the check for a regular file.
        std::error_code ec;
        return std::filesystem::is_regular_file(program, ec) && ::access(program.c_str(), X_OK) == 0;
    }

    // The first line bwrap wrote, which names what it could not do.
    std::string first_line(const platform::UniqueFd& pipe)
    {
        std::string text;
        if (!pipe)
            return text;
        ::fcntl(pipe.get(), F_SETFL, ::fcntl(pipe.get(), F_GETFL) | O_NONBLOCK);
        std::array<char, 1024> buffer {};
        // One read may overshoot the limit: 1024 bytes at once end the loop and are cut to 300
        // below.
        while (text.size() < reason_limit) {
            ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
            // Covers the end of the pipe, an error, and a pipe that is empty for now.
            if (got <= 0)
                break;
            text.append(buffer.data(), static_cast<std::size_t>(got));
        }
        text = text.substr(0, text.find('\n'));
        if (text.size() > reason_limit)
            text.resize(reason_limit);
        return text;
    }

    std::string failure(int status, const std::string& said)
    {
        std::string reason;
        if (WIFSIGNALED(status))
            reason = "bubblewrap was ended by signal " + std::to_string(WTERMSIG(status));
        else
            reason = "bubblewrap cannot create its namespaces (exit status "
                + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        if (!said.empty())
            reason += ": " + said;
        return reason;
    }

} // namespace

SandboxTrial try_sandbox(
    const SandboxTools& tools, std::chrono::milliseconds limit, const std::vector<std::filesystem::path>& writable)
{
    if (!executable(tools.bwrap))
        return { false, "no bubblewrap at " + tools.bwrap.string() };
    if (!executable(tools.dbus_proxy))
        return { false, "no xdg-dbus-proxy at " + tools.dbus_proxy.string() };

    platform::Command trial;
    trial.program = tools.bwrap.string();
    trial.args = { "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev" };
    // bubblewrap applies its mounts in order, so these writable folders must follow the read-only
    // root to lie on top of it.
    for (const auto& folder : writable)
        trial.args.insert(trial.args.end(), { "--bind", folder.string(), folder.string() });
    trial.args.push_back("true");
    trial.stdin_ = platform::Stdio::null();
    trial.stdout_ = platform::Stdio::null();
    trial.stderr_ = platform::Stdio::piped();
    auto started = platform::spawn(trial);
    if (auto* error = std::get_if<platform::SpawnError>(&started))
        return { false, "bubblewrap could not be started: " + error->message() };
    auto& child = std::get<platform::ChildProcess>(started);
    // Taken before the wait, so what was written can still be read after the child has ended.
    platform::UniqueFd said = child.take_stderr();

    auto status = child.watch().wait_for(limit);
    if (!status) {
        child.kill();
        // Collects the killed child, so it does not stay behind as a zombie.
        child.wait();
        return { false, "bubblewrap did not finish within " + std::to_string(limit.count()) + " ms" };
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return { true, "" };
    return { false, failure(*status, first_line(said)) };
}

} // namespace window
