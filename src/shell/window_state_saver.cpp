#include "shell/window_state_saver.h"

#include "platform/callback_guard.h"
#include "shell/window_state_file.h"

namespace kestrum_desktop {

WindowStateSaver::WindowStateSaver(std::filesystem::path file, std::function<void(const std::string&)> on_failure)
    : file_(std::move(file))
    , on_failure_(std::move(on_failure))
{
    try {
        writer_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread: save() writes on the caller's thread instead.
    }
}

WindowStateSaver::~WindowStateSaver()
{
    if (!writer_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void WindowStateSaver::save(const window::WindowState& state)
{
    if (!writer_.joinable()) {
        write(state);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_ = state;
    }
    wake_.notify_one();
}

void WindowStateSaver::write(const window::WindowState& state) noexcept
{
    platform::guard_callback("window state", [&] {
        if (auto error = save_window_state(file_, state); error && on_failure_)
            on_failure_(*error);
    });
}

void WindowStateSaver::run() noexcept
{
    for (;;) {
        std::optional<window::WindowState> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return pending_ || stopping_; });
            if (!pending_)
                return; // stopping, nothing left to write
            next = std::exchange(pending_, std::nullopt);
        }
        write(*next);
    }
}

} // namespace kestrum_desktop
