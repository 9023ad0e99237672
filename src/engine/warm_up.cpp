#include "engine/warm_up.h"

#include "engine/engine_command.h"
#include "log/log.h"
#include "platform/callback_guard.h"
#include "platform/own_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace kestrum_desktop {

namespace {

    // Any entry whose metadata can be read counts, whatever its kind. The
    // data folder is opened as the program's own, never through a link.
    bool exists_followed(const fs::path& path)
    {
        platform::OwnFolder folder = platform::open_own_folder(path.parent_path(), 1, false);
        struct stat info {};
        return folder && ::fstatat(folder.fd.get(), path.filename().c_str(), &info, 0) == 0;
    }

    bool exited_cleanly(const std::optional<int>& status)
    {
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    // Errors are ignored: without the marker the next start-up warms again.
    void leave_marker(const fs::path& marker_path)
    {
        platform::OwnFolder folder = platform::open_own_folder(marker_path.parent_path(), 1, true);
        if (!folder)
            return;
        platform::UniqueFd marker(::openat(folder.fd.get(), marker_path.filename().c_str(),
            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    }

} // namespace

fs::path warm_up_marker_path(const fs::path& app_data_dir, std::string_view version)
{
    return app_data_dir / (std::string("engine-warm-") + std::string(version));
}

void run_warm_up(platform::Command command, const fs::path& log_path, const fs::path& marker_path)
{
    auto started_at = std::chrono::steady_clock::now();
    command.stdin_ = platform::Stdio::null();
    command.stdout_ = platform::Stdio::null();
    command.stderr_ = child_log_sink(log_path);

    bool done = false;
    auto spawned = platform::spawn(command);
    if (auto* child = std::get_if<platform::ChildProcess>(&spawned))
        done = exited_cleanly(child->wait());
    auto elapsed = std::chrono::steady_clock::now() - started_at;

    write_log_line(log_path,
        std::string("engine warm-up ") + (done ? "done" : "failed") + " in "
            + format_duration(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)));
    if (done)
        leave_marker(marker_path);
}

std::optional<fs::path> warm_up_due(const EngineLaunch& launch, const platform::PathService& paths, std::string_view version)
{
    if (!launch.builtin)
        return std::nullopt;
    auto app_data_dir = paths.app_data_dir();
    if (!app_data_dir || exists_followed(warm_up_marker_path(*app_data_dir, version)))
        return std::nullopt;
    return app_data_dir;
}

std::function<void()> warm_up_starter(const EngineLaunch& launch, const platform::PathService& paths, std::string_view version)
{
    auto app_data_dir = warm_up_due(launch, paths, version);
    if (!app_data_dir)
        return {};

    return [launch, marker = warm_up_marker_path(*app_data_dir, version)]() noexcept {
        try {
            std::thread([launch, marker]() noexcept {
                platform::guard_callback("warm-up",
                    [&] { run_warm_up(build_warm_up_command(launch), launch.log_path, marker); });
            }).detach();
        } catch (const std::exception&) {
            // No thread, no warm-up: the engine still runs, only its first
            // CAD use is slower, and the missing marker brings the warm-up
            // back on the next start-up.
        }
    };
}

} // namespace kestrum_desktop
