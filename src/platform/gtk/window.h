#pragma once

// One top-level window holding one web view. Its policy (in its settings)
// decides its navigations and hears of its page loads; no second window is
// ever opened.

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/window_settings.h"
#include "url/url.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WindowConventions;
class SaveLocationChooser;
class WindowDownloads;
class ContentFilterGate;
class PageSpinner;
class BlockedRequestWatch;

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
    WindowPolicy& policy() const { return *settings_.policy; }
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
