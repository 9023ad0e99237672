#pragma once

// What a desktop user expects of a browser-like window besides its page:
// it comes back as it was left, answers the usual keys, finds text, prints,
// lets the page object to being closed, and answers permission requests
// through the program's policy. One part per concern; Window owns them all.

#include "platform/gtk/timeout_source.h"
#include "platform/gtk/window.h"
#include "platform/gtk/window_keys.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

namespace platform {

// Puts the saved size, position, maximised state and zoom back, fitted into
// the work area, and reports changes to the policy once they have settled
// for 500 ms and once more when it goes (the window closes) if anything is
// unreported.
class GeometryKeeper {
public:
    // The settings' policy outlives this keeper.
    GeometryKeeper(GtkWindow* window, WebKitWebView* web_view, const WindowSettings& settings);
    ~GeometryKeeper();
    GeometryKeeper(const GeometryKeeper&) = delete;
    GeometryKeeper& operator=(const GeometryKeeper&) = delete;

private:
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) noexcept;
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self) noexcept;
    static void on_zoom(WebKitWebView*, GParamSpec*, gpointer self) noexcept;
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    void keep_frame_inside();
    void take_geometry();
    void changed();
    void report();

    GtkWindow* window_;
    WebKitWebView* web_view_;
    WindowPolicy& policy_;
    bool positions_known_ = false;
    WindowState state_;
    std::optional<WindowState> reported_;
    TimeoutSource settle_;
    TimeoutSource frame_check_;
    bool frame_checked_ = false;
    std::vector<SignalConnection> connections_;
};

// A search bar above the page over WebKit's find controller, built when
// first shown: typing searches, Enter and Shift+Enter go to the next and
// previous match, the count of matches is shown, Escape closes it.
class FindBar {
public:
    FindBar(WebKitWebView* web_view, const WindowTexts& texts);
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Where the bar goes (at the top) once it is first shown.
    void place_in(GtkBox* container);
    void show();

private:
    static void on_search_changed(GtkSearchEntry*, gpointer self) noexcept;
    static gboolean on_entry_key(GtkWidget*, GdkEventKey*, gpointer self) noexcept;
    static void on_mode_changed(GtkSearchBar*, GParamSpec*, gpointer self) noexcept;
    static void on_counted(WebKitFindController*, guint count, gpointer self) noexcept;
    static void on_failed(WebKitFindController*, gpointer self) noexcept;
    void build();
    void search();
    void show_count(guint count);

    WebKitWebView* web_view_;
    WebKitFindController* finder_;
    WindowTexts texts_;
    GtkBox* container_ = nullptr;
    GtkWidget* bar_ = nullptr; // built when first shown
    GtkWidget* entry_ = nullptr;
    GtkWidget* count_ = nullptr;
    std::vector<SignalConnection> connections_;
};

// Closing through the page: the close button and the close keys ask WebKit
// to try to close, so a beforeunload handler may ask the user; the window
// goes when WebKit says "close". A page that does not answer within
// `unanswered_after` and shows no question is closed anyway. A page's own
// window.close() closes nothing.
class CloseGuard {
public:
    CloseGuard(GtkWindow* window, WebKitWebView* web_view, const WindowTexts& texts,
        std::optional<std::chrono::milliseconds> unanswered_after);
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;

    void request_close();
    // The user answered the page's question: leave (close) or stay.
    void answered(bool leave);

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static void on_close(WebKitWebView*, gpointer self) noexcept;
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) noexcept;
    void ask_before_leaving(WebKitScriptDialog* dialog);
    // Closes the window unless the page answers in time.
    void wait_for_answer();
    void close_now();

    GtkWindow* window_;
    WebKitWebView* web_view_;
    WindowTexts texts_;
    std::optional<std::chrono::milliseconds> unanswered_after_;
    bool closing_ = false;
    TimeoutSource unanswered_;
    std::vector<SignalConnection> connections_;
};

class WindowConventions {
public:
    explicit WindowConventions(Window& window);
    WindowConventions(const WindowConventions&) = delete;
    WindowConventions& operator=(const WindowConventions&) = delete;

    // The window's content: the find bar above the page.
    GtkWidget* content() const { return content_; }

    FindBar find_bar;
    CloseGuard close_guard;
    GeometryKeeper geometry;

private:
    GtkWidget* content_;
    WindowKeys keys_;
    // Permission requests.
    std::vector<SignalConnection> connections_;
};

// Every permission request goes to the settings' policy.
[[nodiscard]] SignalConnection connect_permission_requests(Window& window);

} // namespace platform
