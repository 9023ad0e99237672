/*
 * Keeps hidden web views for blank pop-ups until the page gives them an address. open() builds a
 * view, wires its signals and starts its timer; the policy signal then carries each requested
 * address through addressed() to `decide_`. An address, a close or the timeout ends a pop-up
 * through finish(), which only marks it, as its own handler or timer may still be running, and
 * sweep() deletes it from the main loop afterwards. page_left() and the destructor empty the list
 * directly instead.
 */
#include "window/navigation/blank_popups.h"

#include "platform/callback_guard.h"

namespace window {

// One waiting view and all that hangs on it. The signal handlers and the timer hold its plain
// address, which stays valid because the list stores pointers: moving the unique_ptr does not move
// the PopUp.
struct BlankPopUps::PopUp {
    BlankPopUps* owner = nullptr;
    kestrum_desktop::NavigationSource source;
    platform::GObjectPtr<WebKitWebView> view;
    std::vector<platform::SignalConnection> connections;
    platform::TimeoutSource wait;
    bool finished = false;

    ~PopUp()
    {
        // The handlers go before the view, so none reaches a dead pop-up.
        connections.clear();
        wait.stop();
        // Null when open() gave up before it had a view to store.
        if (view)
            gtk_widget_destroy(GTK_WIDGET(view.get()));
    }
};

namespace {

// Compares scheme and path alone, so "about:blank" is no destination yet and the pop-up goes on
// waiting.
bool is_blank(const url::Url& address)
{
    return address.scheme == "about" && address.path == "blank";
}

} // namespace

BlankPopUps::BlankPopUps(WebKitWebView* parent, WindowLog& log, Decide decide, Dropped dropped)
    : parent_(parent)
    , log_(log)
    , decide_(std::move(decide))
    , dropped_(std::move(dropped))
{
}

// The sweep timer captures `this`, so it stops before the list it would walk is emptied.
BlankPopUps::~BlankPopUps()
{
    sweeper_.stop();
    popups_.clear();
}

// The returned view is borrowed: the entry in `popups_` owns it and may delete it on a later turn
// of the main loop. Each refusal goes through drop(), so it is both logged and told.
WebKitWebView* BlankPopUps::open(kestrum_desktop::NavigationSource source, bool filter_ready)
{
    if (!filter_ready) {
        drop("pop-up refused: the request filter is not ready");
        return nullptr;
    }
    // Finished entries count until they are swept. With the limit at 4, a fifth request is refused
    // while four entries are in the list, even if one of them already has its address.
    if (popups_.size() >= most_waiting) {
        drop("pop-up refused: " + std::to_string(most_waiting) + " already wait for an address");
        return nullptr;
    }
    auto popup = std::make_unique<PopUp>();
    popup->owner = this;
    popup->source = source;
    auto* view = g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "related-view", parent_,
        "user-content-manager", webkit_web_view_get_user_content_manager(parent_),
        "settings", webkit_web_view_get_settings(parent_),
        nullptr);
    if (!view) {
        drop("pop-up refused: no web view");
        return nullptr;
    }
    // Owned here, never by a container: it is never shown.
    popup->view = platform::GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    PopUp* raw = popup.get();
    raw->connections.push_back(platform::connect(raw->view.get(), "decide-policy", &on_decide_policy, raw));
    raw->connections.push_back(platform::connect(raw->view.get(), "close", &on_close, raw));
    raw->connections.push_back(platform::connect(raw->view.get(), "script-dialog", &on_script_dialog, nullptr));
    // The 5 s wait becomes 5000 ms for the timer, while the log line prints the count in seconds.
    raw->wait.start(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count(), [this, raw] {
        drop("pop-up dropped: no address within " + std::to_string(wait.count()) + " s");
        finish(*raw);
    });
    popups_.push_back(std::move(popup));
    return raw->view.get();
}

gboolean BlankPopUps::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) noexcept
{
    auto& popup = *static_cast<PopUp*>(data);
    platform::guard_callback("pop-up", [&] {
        // A finished pop-up can still ask to navigate before the sweep; the flag keeps a second
        // address from being decided on. Other decision types skip this block but are ignored
        // below all the same.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !popup.finished)
            popup.owner->addressed(popup,
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    });
    // Nothing ever loads here.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A pop-up closed before it had an address goes quietly: finish() writes no line and does not call
// `dropped_`.
void BlankPopUps::on_close(WebKitWebView*, gpointer data) noexcept
{
    auto& popup = *static_cast<PopUp*>(data);
    platform::guard_callback("pop-up", [&] { popup.owner->finish(popup); });
}

// Answered when the signal returns: alert returns, confirm gives false,
// prompt null; WebKit's own dialog never shows.
gboolean BlankPopUps::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) noexcept
{
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
}

void BlankPopUps::addressed(PopUp& popup, WebKitNavigationAction* action)
{
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A missing, empty or blank address leaves the pop-up unfinished, with its timer still
    // running, so a later navigation can bring the real one.
    if (!uri || !*uri)
        return;
    auto address = url::parse(uri);
    if (address && is_blank(*address))
        return;
    // Finished before the decision, so the timeout can no longer drop a pop-up that has its
    // address, and page_left(), should the decision lead there, does not count it as unaddressed.
    finish(popup);
    if (address)
        decide_(*address, popup.source);
    else
        drop("pop-up refused: an address that cannot be read");
}

void BlankPopUps::finish(PopUp& popup)
{
    popup.finished = true;
    popup.wait.stop();
    sweeper_.start(0, [this] { sweep(); });
}

void BlankPopUps::page_left()
{
    // Counted before the list is cleared. Two waiting pop-ups and one finished give a count of 2
    // and still a single log line; with finished ones alone nothing is written.
    std::size_t unaddressed = 0;
    for (const auto& popup : popups_)
        unaddressed += popup->finished ? 0 : 1;
    // At once, not later: nothing from a pop-up may reach the next page's
    // message handlers.
    popups_.clear();
    if (unaddressed > 0)
        log_.line("pop-up dropped: its page was left");
}

void BlankPopUps::drop(const std::string& line)
{
    log_.line(line);
    dropped_();
}

// Takes every finished entry in one pass and leaves the waiting ones. After page_left() it may
// find an empty list, which is fine.
void BlankPopUps::sweep()
{
    popups_.remove_if([](const std::unique_ptr<PopUp>& popup) { return popup->finished; });
}

} // namespace window
