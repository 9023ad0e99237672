#pragma once

// Writes the window state file off the UI thread: a replaced file is synced
// to disk before the rename, which can take a while on a busy disk. Only the
// newest state waits to be written; dropping the saver writes it and ends
// the writer, so the state at close is on disk before the program goes on.

#include "window/chrome/window_state.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kestrum_desktop {

class WindowStateSaver {
public:
    // `on_failure` gets the reason a write failed, on the writer's thread.
    WindowStateSaver(std::filesystem::path file, std::function<void(const std::string&)> on_failure);
    ~WindowStateSaver();
    WindowStateSaver(const WindowStateSaver&) = delete;
    WindowStateSaver& operator=(const WindowStateSaver&) = delete;

    // Returns at once; without a writer thread (none could be started) the
    // file is written here.
    void save(const window::WindowState& state);

private:
    void write(const window::WindowState& state) noexcept;
    void run() noexcept;

    std::filesystem::path file_;
    std::function<void(const std::string&)> on_failure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<window::WindowState> pending_;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace kestrum_desktop
