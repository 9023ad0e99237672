#include "shell/window_state_saver.h"

#include "platform/callback_guard.h"
#include "shell/window_state_file.h"

#include <utility>

namespace kestrum_desktop {

WindowStateSaver::WindowStateSaver(std::filesystem::path file, std::function<void(const std::string&)> on_failure)
    : file_(std::move(file))
    , on_failure_(std::move(on_failure))
{
}

WindowStateSaver::~WindowStateSaver()
{
    // Waits for the write under way and drops the job queued for the newest
    // state, which is then written here.
    writer_.stop();
    if (auto last = take_pending())
        write(*last);
}

void WindowStateSaver::save(const window::WindowState& state)
{
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        queued = pending_.has_value();
        pending_ = state;
    }
    if (queued)
        return; // the job already waiting writes this newer state
    if (writer_.post([this](std::stop_token) {
            if (auto next = take_pending())
                write(*next);
        }))
        return;
    // No writer thread (none could be started): the file is written here.
    if (auto next = take_pending())
        write(*next);
}

std::optional<window::WindowState> WindowStateSaver::take_pending()
{
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, std::nullopt);
}

void WindowStateSaver::write(const window::WindowState& state) noexcept
{
    platform::guard_callback("window state", [&] {
        if (auto error = save_window_state(file_, state); error && on_failure_)
            on_failure_(*error);
    });
}

} // namespace kestrum_desktop
