#pragma once

// One top-level window holding one web view, with the hooks that decide its
// navigations, refuse its new windows and watch its page loads.

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "platform/navigation_source.h"
#include "url/url.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Window;
class SaveLocationChooser;
class WindowDownloads;
class ContentFilterGate;
class BlockedRequestWatch;

// Committed: the main frame's new page replaced the old one.
enum class PageLoadEvent { Started, Committed, Finished };

struct WindowSettings {
    std::string label;
    std::string first_page; // a full address, e.g. "app://localhost/index.html"
    std::string title;
    int width = 800;        // initial inner size, logical pixels
    int height = 600;
    int min_width = 0;      // minimum inner size
    int min_height = 0;
    std::string background = "#ffffff"; // shown before the first page paints
    // Before every navigation: true lets it go on, false cancels it.
    std::function<bool(const url::Url&, NavigationSource)> on_navigation;
    // A page asked for a new window; none is ever opened.
    std::function<void(const url::Url&, NavigationSource)> on_new_window;
    std::function<void(Window&, const url::Url&, PageLoadEvent)> on_page_load;
    // A download began: true offers it to the user, false cancels it. Gets
    // the download's address and the window's committed page, if any.
    std::function<bool(const url::Url& download, const std::optional<url::Url>& page)> allow_download;
    // One line worth keeping in the log (downloads, blocked requests).
    std::function<void(const std::string&)> on_notice;
    // Inspect Element in the context menu, and the inspector behind it.
    bool developer_tools = false;
    // Where the compiled request filter is kept; a fresh temporary folder
    // when empty.
    std::string content_filter_dir;
};

// The answer of a script: its result as JSON text, or "" when it failed.
using ScriptResultHandler = std::function<void(std::string json)>;

class Window {
public:
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return settings_.label; }
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }

    // Goes to `address`; a web address waits until the request filter is in place.
    void navigate(const url::Url& address);
    // The request filter is in place: the window may load web pages.
    bool content_filter_ready() const;
    // Replaces the save dialog (tests answer it themselves).
    void set_save_location_chooser(std::shared_ptr<SaveLocationChooser> chooser);
    // Runs `script` in the current page; the result is not awaited.
    void evaluate_script(const std::string& script);
    // Runs `script` and hands its result to `on_result` on the UI thread.
    void evaluate_script(const std::string& script, ScriptResultHandler on_result);

private:
    friend class WindowFactory;
    explicit Window(WindowSettings settings);

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self) noexcept;
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self) noexcept;
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self) noexcept;
    gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void notice(const std::string& line) const;

    WindowSettings settings_;
    GtkWindow* window_ = nullptr;          // owned by GTK until destroyed
    WebKitWebView* web_view_ = nullptr;    // a child of window_
    // The handlers that reach this object; they go with it, so no signal can
    // reach a Window that no longer exists, whatever order things die in.
    std::vector<SignalConnection> connections_;
    std::optional<url::Url> committed_page_;  // the main frame's page, once committed
    std::optional<url::Url> held_navigation_; // waits for the request filter
    std::unique_ptr<ContentFilterGate> content_filter_;
    std::unique_ptr<BlockedRequestWatch> request_watch_;
    std::unique_ptr<WindowDownloads> downloads_;
};

} // namespace platform
