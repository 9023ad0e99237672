#pragma once

// Bringing the page back after its web process ended.

#include "window/app/application.h"
#include "url/url.h"

#include <chrono>
#include <deque>
#include <optional>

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
    // A page that WebKit ended for its memory and that, reloaded, grows as
    // far again within this time will do so each time.
    static constexpr std::chrono::minutes memory_window { 5 };

    // Notes one end at `now` (`memory_limit`: WebKit ended it for its
    // memory): reload while there are at most `limit` within `window` and it
    // is not the second memory-limit end within `memory_window`; past that,
    // show the card once, then stop, so that a page process that can never
    // live is not restarted in a loop.
    PageProcessAction note(Clock::time_point now, bool memory_limit = false);
    // "retry": every chance afresh.
    void clear();

private:
    std::deque<Clock::time_point> ends_;
    std::optional<Clock::time_point> last_memory_limit_;
    bool card_shown_ = false;
};

// UI thread: the main window's page process ended. A requested end is left
// to whoever asked for it. Otherwise logs "page process ended: crashed" (or
// "memory limit"). The program's own page (`own_page`: the splash, with its
// status or card) is always loaded again: it is what the user acts on.
// Otherwise does what Shell.page_process_ends says: reload the page, or show
// the error card with page_process_failure_text. `on_the_way`: the splash
// was loading the running workbench's page, which is then loaded instead of
// the splash, and counted like an end on the workbench.
void recover_page(const window::AppHandle& app, window::Window& window, window::PageProcessEnd why, bool own_page,
    const std::optional<url::Url>& on_the_way = std::nullopt);

// UI thread, for "retry": when the card on show is about the window's side
// (the page's process, or the request filter, which is compiled again) and
// a workbench server is still kept, sends the window to its address and
// gives true; otherwise false, and a start-up run is due (one that failed
// to serve its page is replaced).
bool reopen_workbench(const window::AppHandle& app);

} // namespace kestrum_desktop
