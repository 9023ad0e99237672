#pragma once

// Writes the window state file off the UI thread: a replaced file is synced
// to disk before the rename, which can take a while on a busy disk. Only the
// newest state waits to be written; dropping the saver ends the writer and
// writes what still waits, so the state at close is on disk before the
// program goes on.

#include "platform/background_worker.h"
#include "window/chrome/window_state.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kestrum_desktop {

class WindowStateSaver {
public:
    // `on_failure` gets the reason a write failed, on the writer's thread
    // (on the caller's for the write at the drop).
    WindowStateSaver(std::filesystem::path file, std::function<void(const std::string&)> on_failure);
    ~WindowStateSaver();
    WindowStateSaver(const WindowStateSaver&) = delete;
    WindowStateSaver& operator=(const WindowStateSaver&) = delete;

    // Returns at once; without a writer thread (none could be started) the
    // file is written here.
    void save(const window::WindowState& state);

private:
    void write(const window::WindowState& state) noexcept;
    std::optional<window::WindowState> take_pending();

    std::filesystem::path file_;
    std::function<void(const std::string&)> on_failure_;
    std::mutex mutex_;
    // While it holds a state, a job that will write it waits on the writer.
    std::optional<window::WindowState> pending_;
    platform::BackgroundWorker writer_ { "window state" };
};

} // namespace kestrum_desktop
