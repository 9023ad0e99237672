#pragma once

// Bringing the page back after its web process ended.

#include "platform/gtk/application.h"

#include <chrono>
#include <deque>

namespace kestrum_desktop {

enum class PageProcessAction {
    reload,    // load the page again
    show_card, // reloading does not help: show the error card
    stop,      // the card's own page died too: leave the window as it is
};

// The recent unexpected ends of the page process. More than `limit` within
// `window` means that reloading does not help.
class PageProcessEnds {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t limit = 3;
    static constexpr std::chrono::seconds window { 60 };

    // Notes one end at `now`: reload while there are at most `limit` within
    // `window`; past that, show the card once, then stop, so that a page
    // process that can never live is not restarted in a loop.
    PageProcessAction note(Clock::time_point now);
    // "retry": every chance afresh.
    void clear();

private:
    std::deque<Clock::time_point> ends_;
    bool card_shown_ = false;
};

// UI thread: the main window's page process ended. A requested end is left
// to whoever asked for it. Otherwise logs "page process ended: crashed" (or
// "memory limit") and does what Shell.page_process_ends says: reload the
// page, or show the error card with page_process_failure_text.
void recover_page(const platform::AppHandle& app, platform::Window& window, platform::PageProcessEnd why);

// UI thread, for "retry": when the card on show is the page-process one and
// a workbench server is still kept, sends the window to its address and
// gives true; otherwise false, and a start-up run is due.
bool reopen_workbench(const platform::AppHandle& app);

} // namespace kestrum_desktop
