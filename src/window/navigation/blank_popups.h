#pragma once

// Pop-ups that a page opens blank (window.open('')) to send somewhere once
// it knows where. Each gets a web view that is never shown nor put in a
// window: related to the window's view, so the page can address it, with
// the window's settings and content manager (its request filter). The
// first address the page sends it to is handed to `decide` with the source
// of the click that opened it, and the view goes without loading anything;
// one that gets no address within the wait is dropped, and so is every one
// when the window's page changes (each written to the window's log; one
// dropped before the page was left is told to `dropped` as well, for the
// user): a pop-up shares the page's message
// handlers, which judge the window's page, so none may outlive the page
// that opened it. Nothing of a pop-up is ever seen: the dialogs its page
// opens are answered at once, as if dismissed. At most a few wait at a
// time; the views go with this object.

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/timeout_source.h"
#include "guard/navigation_source.h"
#include "window/window_log.h"
#include "url/url.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace window {

class BlankPopUps {
public:
    using Decide = std::function<void(const url::Url& address, kestrum_desktop::NavigationSource source)>;
    using Dropped = std::function<void()>;

    static constexpr std::chrono::seconds wait { 5 };
    static constexpr std::size_t most_waiting = 4;

    // `parent` is the window's web view and `log` the window's; both
    // outlive this object.
    BlankPopUps(WebKitWebView* parent, WindowLog& log, Decide decide, Dropped dropped);
    ~BlankPopUps();
    BlankPopUps(const BlankPopUps&) = delete;
    BlankPopUps& operator=(const BlankPopUps&) = delete;

    // A view for a blank pop-up opened from `source`, to hand to WebKit's
    // "create"; null (with a log line) when none can be made, or while the
    // window's request filter is not in place (`filter_ready`).
    WebKitWebView* open(kestrum_desktop::NavigationSource source, bool filter_ready);
    // The window's main frame starts loading another page: every pop-up
    // goes now.
    void page_left();
    std::size_t waiting() const { return popups_.size(); }

private:
    struct PopUp;

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer popup) noexcept;
    static void on_close(WebKitWebView*, gpointer popup) noexcept;
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) noexcept;
    void addressed(PopUp& popup, WebKitNavigationAction* action);
    void finish(PopUp& popup);
    void sweep();
    // Writes `line` and tells `dropped_`.
    void drop(const std::string& line);

    WebKitWebView* parent_;
    WindowLog& log_;
    Decide decide_;
    Dropped dropped_;
    std::list<std::unique_ptr<PopUp>> popups_;
    // Finished views go outside their own signal handlers.
    platform::TimeoutSource sweeper_;
};

} // namespace window
