#pragma once

// What happens in a window that the program hears of.

#include "window/chrome/window_state.h"
#include "url/url.h"

#include <chrono>
#include <string>

namespace window {

class Window;

// Committed: the main frame's new page replaced the old one.
enum class PageLoadEvent { Started, Committed, Finished };

// Why the web process behind the page ended.
enum class PageProcessEnd {
    Crashed,
    MemoryLimit, // WebKit ended it for using too much memory
    Requested,   // the program asked for it: no crash
};

// A web page that did not come as a page.
struct BadPageAnswer {
    enum class Kind {
        no_answer,    // not committed within the window's wait
        error_status, // an HTTP status of 400 or more
        empty,        // a document with nothing in it
    };
    Kind kind = Kind::no_answer;
    unsigned status = 0;                   // the HTTP status, for error_status
    std::chrono::milliseconds waited { 0 }; // the wait, for no_answer
};

// What the window tells the program, which it cannot settle itself: its
// pages' loads and ends, their failures, and its state. The window decides
// everything else with the guard (navigation/window_guard.h).
class WindowEvents {
public:
    virtual ~WindowEvents() = default;

    // The main frame's page started loading, committed or finished.
    virtual void page_load(Window& window, const url::Url& address, PageLoadEvent event) = 0;
    // The page's web process ended; the page is dead until it is loaded again.
    virtual void page_process_ended(Window& window, PageProcessEnd end) = 0;
    // A main-frame load failed with `reason` (WebKit's error text); cancelled
    // and guard-stopped loads are no failures. True when the program shows
    // something instead of WebKit's own error page.
    virtual bool load_failed(Window& window, const url::Url& address, const std::string& reason) = 0;
    // A main-frame web page did not come as a page; the load has been
    // stopped when it did not answer.
    virtual void bad_page_answer(Window& window, const url::Url& address, const BadPageAnswer& answer) = 0;
    // The window's own web page keeps arriving, a while after it was asked
    // for: the page before it may say so.
    virtual void page_still_arriving(Window&, const url::Url&) {}
    // The request filter could not be made (`reason`): no web page can be
    // shown until Window::retry_request_filter succeeds.
    virtual void request_filter_failed(Window& window, const std::string& reason) = 0;
    // The window's size, position, maximised state or zoom changed (called
    // once things settle), or the window is closing.
    virtual void state_changed(const WindowState& state) = 0;
};

} // namespace window
