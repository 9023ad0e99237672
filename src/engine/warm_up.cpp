/*
 * Runs the engine's warm-up command once per application version, in the background, and records a
 * clean run with a marker file. warm_up_starter decides whether a warm-up is due and returns a
 * function that starts a detached thread; that thread calls run_warm_up. Running warm-ups share
 * one mutex-guarded record, through which stop_warm_ups kills their children and waits for them to
 * finish. After a stop, new runs return at once until allow_warm_ups_again is called.
 */
#include "engine/warm_up.h"

#include "engine/engine_command.h"
#include "log/log.h"
#include "platform/callback_guard.h"
#include "platform/own_folder.h"
#include "platform/thread_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>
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
        // Flag 0 follows a link at the marker's own name, so a dangling link counts as absent.
        return folder && ::fstatat(folder.fd.get(), path.filename().c_str(), &info, 0) == 0;
    }

    bool exited_cleanly(const std::optional<int>& status)
    {
        // A child killed by a signal has no exit status, so a stopped warm-up fails this test
        // unless it had already exited with 0.
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    // Errors are ignored: without the marker the next start-up warms again.
    void leave_marker(const fs::path& marker_path)
    {
        platform::OwnFolder folder = platform::open_own_folder(marker_path.parent_path(), 1, true);
        if (!folder)
            return;
        // The file stays empty, since its existence is the whole record. O_NOFOLLOW refuses a link
        // at this name, and O_NONBLOCK keeps the open from hanging on a FIFO that has no reader.
        platform::UniqueFd marker(::openat(folder.fd.get(), marker_path.filename().c_str(),
            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    }

    // The warm-ups under way, for the exit to stop.
    struct Running {
        std::mutex mutex;
        std::condition_variable ended;
        std::vector<platform::ChildWatch> children;
        // Counts runs from before the spawn until after the log line and marker, so it can exceed
        // the size of `children`.
        int active = 0;
        bool stopping = false;
    };

    Running& running()
    {
        static Running* the_running = new Running(); // threads may use it until the very end
        return *the_running;
    }

} // namespace

fs::path warm_up_marker_path(const fs::path& app_data_dir, std::string_view version)
{
    // Version 1.2.0 gives "engine-warm-1.2.0"; after an update the name differs, so the warm-up is
    // due again.
    return app_data_dir / (std::string("engine-warm-") + std::string(version));
}

void run_warm_up(platform::Command command, const fs::path& log_path, const fs::path& marker_path)
{
    Running& all = running();
    {
        // The test and the count share one lock: a stop either prevents this run or sees it in
        // `active` and waits for it.
        std::lock_guard lock(all.mutex);
        if (all.stopping)
            return;
        ++all.active;
    }
    auto started_at = std::chrono::steady_clock::now();
    command.stdin_ = platform::Stdio::null();
    command.stdout_ = platform::Stdio::null();
    command.stderr_ = child_log_sink(log_path);
    // What it starts ends with it; if the window dies, it is killed at once.
    command.tree = platform::TreeKeeping { std::chrono::milliseconds(0) };

    bool done = false;
    bool stopped = false;
    auto spawned = platform::spawn(command);
    if (auto* child = std::get_if<platform::ChildProcess>(&spawned)) {
        platform::ChildWatch watch = child->watch();
        {
            std::lock_guard lock(all.mutex);
            // A stop that came during the spawn copied the list without this child, so the kill
            // has to happen here.
            if (all.stopping)
                child->kill();
            all.children.push_back(watch);
        }
        // Waits without the mutex, which stop_warm_ups needs to reach the child.
        done = exited_cleanly(child->wait());
        std::lock_guard lock(all.mutex);
        stopped = all.stopping;
        std::erase_if(all.children, [&](const platform::ChildWatch& other) { return other.watches(*child); });
    }
    auto elapsed = std::chrono::steady_clock::now() - started_at;

    // A clean exit wins over a stop that came at the same time, and still earns the marker. A
    // failed spawn leaves both flags false and reads "failed".
    const char* result = done ? "done" : stopped ? "stopped" : "failed";
    write_log_line(log_path,
        std::string("engine warm-up ") + result + " in "
            + format_duration(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)));
    if (done)
        leave_marker(marker_path);
    // Comes last, so that a stop whose patience suffices returns after the log line and marker are
    // dealt with.
    std::lock_guard lock(all.mutex);
    --all.active;
    all.ended.notify_all();
}

void allow_warm_ups_again()
{
    std::lock_guard lock(running().mutex);
    running().stopping = false;
}

void stop_warm_ups(std::chrono::milliseconds patience)
{
    Running& all = running();
    std::vector<platform::ChildWatch> children;
    {
        std::lock_guard lock(all.mutex);
        all.stopping = true;
        children = all.children;
    }
    // Works on a copy, so the mutex is free while the children are killed.
    for (auto& child : children)
        child.kill();
    std::unique_lock lock(all.mutex);
    // Gives up after `patience` even if runs remain; their threads then carry on by themselves.
    all.ended.wait_for(lock, patience, [&] { return all.active == 0; });
}

std::optional<fs::path> warm_up_due(const EngineLaunch& launch, const platform::PathService& paths, std::string_view version)
{
    if (!launch.builtin)
        return std::nullopt;
    auto app_data_dir = paths.app_data_dir();
    // Without a data folder there is nowhere to keep a marker, so no warm-up is due.
    if (!app_data_dir || exists_followed(warm_up_marker_path(*app_data_dir, version)))
        return std::nullopt;
    return app_data_dir;
}

std::function<void()> warm_up_starter(const EngineLaunch& launch, const platform::PathService& paths, std::string_view version)
{
    auto app_data_dir = warm_up_due(launch, paths, version);
    if (!app_data_dir)
        return {};

    // Captures copies, because this runs later and on another thread, when the caller's launch
    // record may be gone. The marker was checked when the starter was made and is not checked
    // again here.
    return [launch, marker = warm_up_marker_path(*app_data_dir, version)]() noexcept {
        try {
            std::thread([launch, marker]() noexcept {
                platform::name_this_thread("warm-up");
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
