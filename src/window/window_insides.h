#pragma once

// What lies behind a Window: the GTK window, its web view and the parts that
// serve them. This layer's own, and its tests'.

#include "window/navigation/activation_watch.h"
#include "window/navigation/blank_popups.h"
#include "window/navigation/blocked_request_watch.h"
#include "window/navigation/content_filter.h"
#include "window/downloads/download_notice.h"
#include "window/downloads/download_link_watch.h"
#include "window/navigation/history_key_watch.h"
#include "window/navigation/window_guard.h"
#include "window/page/page_answer_watch.h"
#include "window/page/page_dialogs.h"
#include "window/page/page_paint_watch.h"
#include "window/page/left_page_clock.h"
#include "window/page/page_spinner.h"
#include "platform/gtk/signal_connection.h"
#include "window/window.h"
#include "window/window_log.h"
#include "window/chrome/window_close.h"
#include "window/downloads/window_downloads.h"
#include "window/chrome/window_find_bar.h"
#include "window/chrome/window_geometry.h"
#include "window/chrome/window_keys.h"
#include "window/chrome/window_permissions.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace window {

// The members go in the reverse of their order: the settings last, then the
// log and the guard that the parts call until they go.
struct WindowInsides {
    explicit WindowInsides(WindowSettings settings_) : settings(std::move(settings_)) {}

    WindowEvents& events() const { return *settings.events; }
    // The page with what the window draws over it (the spinner).
    GtkWidget* page_area() const { return spinner->page_area(); }
    // The request filter is in place: the window may load web pages.
    bool content_filter_ready() const { return content_filter && content_filter->ready(); }
    // And the first page has been seen: a web page of the window's own goes
    // out now rather than being held.
    bool may_load_web_pages() const { return content_filter_ready() && page_shown; }

    WindowSettings settings;
    // Every part writes its lines here; it goes after them.
    std::unique_ptr<WindowLog> log;
    std::unique_ptr<WindowGuard> guard;
    GtkWindow* gtk_window = nullptr;     // owned by GTK until destroyed
    WebKitWebView* web_view = nullptr;   // a child of gtk_window
    // The handlers that reach the window; they go with it, so no signal can
    // reach a Window that no longer exists, whatever order things die in.
    std::vector<platform::SignalConnection> connections;
    std::unique_ptr<PageSpinner> spinner;
    std::unique_ptr<LeftPageClock> left_clock;
    // What a desktop user expects of a browser-like window besides its page;
    // they go before the widgets they watch.
    std::unique_ptr<FindBar> find_bar;
    std::unique_ptr<PageDialogs> page_dialogs; // the close guard ends them, and goes first
    std::unique_ptr<CloseGuard> close_guard;
    std::unique_ptr<GeometryKeeper> geometry;
    std::unique_ptr<WindowKeys> keys;
    std::unique_ptr<WindowPermissions> permissions;
    std::optional<url::Url> committed_page;  // the main frame's page, once committed
    bool load_committed = false;             // the current load has committed
    bool load_failed = false;                // it failed or was stopped
    // Waits for the request filter, and for the first page to be on screen:
    // a web page asked for sooner would replace the program's own first page
    // before anyone saw it, leaving the window blank while it loads.
    std::optional<url::Url> held_navigation;
    bool page_shown = false;        // a page of this view has been on screen
    bool spinner_of_left_page = false; // drawn for the page a committed one replaces
    // Counts the user's activations of the page: what a page does in
    // answer to one of them carries its number as its gesture.
    std::unique_ptr<ActivationWatch> activations;
    std::unique_ptr<ContentFilterGate> content_filter;
    std::unique_ptr<BlockedRequestWatch> request_watch;
    std::unique_ptr<DownloadNotice> download_notice;
    std::unique_ptr<DownloadLinkWatch> download_links;
    std::unique_ptr<HistoryKeyWatch> history_keys;
    std::unique_ptr<PageAnswerWatch> answers;
    std::unique_ptr<PagePaintWatch> paints;
    std::unique_ptr<WindowDownloads> downloads;
    // Blank pop-ups waiting for their address; they go first.
    std::unique_ptr<BlankPopUps> popups;
};

WindowInsides& insides(Window& window);

} // namespace window
