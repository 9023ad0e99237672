#pragma once

// Bringing the page back after its web process ended.

#include "platform/gtk/application.h"

#include <chrono>
#include <deque>

namespace kestrum_desktop {

// The recent unexpected ends of the page process. More than
// `limit` within `window` means that reloading does not help.
class PageProcessEnds {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t limit = 3;
    static constexpr std::chrono::seconds window { 60 };

    // Notes one end at `now`; true when it makes more than `limit` within `window`.
    bool note(Clock::time_point now);
    void clear() { ends_.clear(); }

private:
    std::deque<Clock::time_point> ends_;
};

// UI thread: the main window's page process ended. A requested end is left
// to whoever asked for it. Otherwise logs "page process ended: crashed" (or
// "memory limit") and reloads the page, or, after too many ends, shows the
// error card with page_process_failure_text.
void recover_page(const platform::AppHandle& app, platform::Window& window, platform::PageProcessEnd why,
    PageProcessEnds& ends);

// UI thread, for "retry": when the card on show is the page-process one and
// a workbench server is still kept, sends the window to its address and
// gives true; otherwise false, and a start-up run is due.
bool reopen_workbench(const platform::AppHandle& app);

} // namespace kestrum_desktop
