#pragma once

// One top-level window holding one web view, with the hooks that decide its
// navigations, refuse its new windows and watch its page loads.

#include "platform/gtk/context_menu_action.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/window_permission.h"
#include "platform/gtk/window_texts.h"
#include "platform/window_state.h"
#include "platform/navigation_source.h"
#include "url/url.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Window;
class WindowConventions;
class SaveLocationChooser;
class WindowDownloads;
class ContentFilterGate;
class PageSpinner;
class BlockedRequestWatch;

// Committed: the main frame's new page replaced the old one.
enum class PageLoadEvent { Started, Committed, Finished };

// Why the web process behind the page ended.
enum class PageProcessEnd {
    Crashed,
    MemoryLimit, // WebKit ended it for using too much memory
    Requested,   // the program asked for it: no crash
};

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
    // The page's web process ended; the page is dead until it is loaded again.
    std::function<void(Window&, PageProcessEnd)> on_page_process_ended;
    // A main-frame load failed with `reason` (WebKit's error text); cancelled
    // and policy-stopped loads are no failures. True when the hook shows
    // something instead of WebKit's own error page.
    std::function<bool(Window&, const url::Url& address, const std::string& reason)> on_load_failed;

    // The state saved at the last run; without one the window opens at
    // width x height. Either way it is fitted into the monitor's work area.
    std::optional<WindowState> saved_state;
    // The window's size, position, maximised state or zoom changed (called
    // once things settle), or the window is closing.
    std::function<void(const WindowState&)> on_state_changed;
    // F5 / Ctrl+R: whether the page at this address may be reloaded.
    std::function<bool(const url::Url&)> may_reload;
    // A page asks for a permission: true grants it, false denies it.
    std::function<bool(const PermissionRequest&)> on_permission_request;
    WindowTexts texts;
    // A download began: true offers it to the user, false cancels it. Gets
    // the download's address and the window's committed page, if any.
    std::function<bool(const url::Url& download, const std::optional<url::Url>& page)> allow_download;
    // One line worth keeping in the log (downloads, blocked requests).
    std::function<void(const std::string&)> on_notice;
    // The items the page's context menu keeps; every other one goes.
    ContextMenuActions context_menu;
    // The inspector behind Inspect Element.
    bool developer_tools = false;
    // How long a page may take to answer a close request before it counts
    // as hung and the window closes anyway; without it the window waits.
    std::optional<std::chrono::milliseconds> close_unanswered_after;
    // A download that arrives while the save dialog is open is cancelled,
    // not asked about in a second dialog.
    bool one_save_dialog_at_a_time = false;
    // The start of the names of the window's temporary folders.
    std::string temporary_prefix;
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
    const WindowSettings& settings() const { return settings_; }
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }

    // Goes to `address`; a web address waits until the request filter is in place.
    void navigate(const url::Url& address);
    // Loads the current page again (the first page when there is none yet).
    void reload();
    // The request filter is in place: the window may load web pages.
    bool content_filter_ready() const;
    // Replaces the save dialog (tests answer it themselves).
    void set_save_location_chooser(std::shared_ptr<SaveLocationChooser> chooser);
    // Runs `script` in the current page; the result is not awaited.
    void evaluate_script(const std::string& script);
    // Runs `script` and hands its result to `on_result` on the UI thread.
    void evaluate_script(const std::string& script, ScriptResultHandler on_result);

    // Closes as the close button does: the page may ask the user first.
    void request_close();
    // Reloads the page when the settings allow it for the current address.
    void reload_page();
    // One zoom step in (direction > 0) or out; 0 goes back to 100 %.
    void step_zoom(int direction);
    // Opens the find bar with its text selected.
    void show_find_bar();
    // The desktop's print dialog for the page.
    void print_page();
    // The page with what the window draws over it (the spinner).
    GtkWidget* page_area() const;
    const PageSpinner& spinner() const { return *spinner_; }

private:
    friend class WindowFactory;
    explicit Window(WindowSettings settings);

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self) noexcept;
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self) noexcept;
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self) noexcept;
    gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) noexcept;
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) noexcept;
    void notice(const std::string& line) const;
    nlohmann::json window_command(const std::string& command, const nlohmann::json& args);

    WindowSettings settings_;
    GtkWindow* window_ = nullptr;          // owned by GTK until destroyed
    WebKitWebView* web_view_ = nullptr;    // a child of window_
    // The handlers that reach this object; they go with it, so no signal can
    // reach a Window that no longer exists, whatever order things die in.
    std::vector<SignalConnection> connections_;
    std::unique_ptr<PageSpinner> spinner_;
    // Keys, find bar, closing, permissions and the remembered state; goes
    // first, while the widgets it watches still exist.
    std::unique_ptr<WindowConventions> conventions_;
    std::optional<url::Url> committed_page_;  // the main frame's page, once committed
    bool load_committed_ = false;             // the current load has committed
    std::optional<url::Url> held_navigation_; // waits for the request filter
    std::unique_ptr<ContentFilterGate> content_filter_;
    std::unique_ptr<BlockedRequestWatch> request_watch_;
    std::unique_ptr<WindowDownloads> downloads_;
};

} // namespace platform
