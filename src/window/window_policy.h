#pragma once

// What decides for a window and hears what happens in it: the program
// implements it once; the window asks it and tells it, and decides nothing
// of its own beyond that no second window is ever opened.

#include "guard/download_link_address.h"
#include "guard/permission_request.h"
#include "guard/navigation_source.h"
#include "window/chrome/window_state.h"
#include "url/url.h"

#include <chrono>
#include <optional>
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

class WindowPolicy {
public:
    virtual ~WindowPolicy() = default;

    // Before every navigation: true lets it go on, false cancels it.
    virtual bool allow_navigation(const url::Url& address, kestrum_desktop::NavigationSource source) = 0;
    // A page asked for a new window; none is ever opened, whatever this does.
    virtual void new_window_refused(const url::Url& address, kestrum_desktop::NavigationSource source) = 0;
    // A blank pop-up went without an address (none could be made, or the
    // page never gave it one); the window has written why.
    virtual void pop_up_dropped() = 0;
    // The main frame's page started loading, committed or finished.
    virtual void page_load(Window& window, const url::Url& address, PageLoadEvent event) = 0;
    // The page's web process ended; the page is dead until it is loaded again.
    virtual void page_process_ended(Window& window, PageProcessEnd end) = 0;
    // A main-frame load failed with `reason` (WebKit's error text); cancelled
    // and policy-stopped loads are no failures. True when the policy shows
    // something instead of WebKit's own error page.
    virtual bool load_failed(Window& window, const url::Url& address, const std::string& reason) = 0;
    // A main-frame web page did not come as a page; the load has been
    // stopped when it did not answer.
    virtual void bad_page_answer(Window& window, const url::Url& address, const BadPageAnswer& answer) = 0;
    // The window's own web page keeps arriving, a while after it was asked
    // for: the page before it may say so.
    virtual void page_still_arriving(Window&, const url::Url&) {}
    // F5 / Ctrl+R: whether the page at this address may be reloaded.
    virtual bool may_reload(const url::Url& address) = 0;
    // A page asks for a permission: true grants it, false denies it.
    virtual bool grant_permission(const kestrum_desktop::PermissionRequest& request) = 0;
    // A download began: true offers it to the user, false cancels it. Gets
    // the download's address and the window's committed page, if any.
    virtual bool allow_download(const url::Url& download, const std::optional<url::Url>& page) = 0;
    // A click on a link with the download attribute asks for `address`:
    // true downloads it (offered like any download), false drops it; the
    // page stays as it is either way. Gets the window's committed page, if any, and
    // what WebKit tells of the click (whether it answered the user, and
    // which activation).
    virtual bool download_link(const kestrum_desktop::DownloadLinkAddress& address, const std::optional<url::Url>& page, kestrum_desktop::NavigationSource source) = 0;
    // The request filter could not be made (`reason`): no web page can be
    // shown until Window::retry_request_filter succeeds.
    virtual void request_filter_failed(Window& window, const std::string& reason) = 0;
    // The window's size, position, maximised state or zoom changed (called
    // once things settle), or the window is closing.
    virtual void state_changed(const WindowState& state) = 0;
};

} // namespace window
