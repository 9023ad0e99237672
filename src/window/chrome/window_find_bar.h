#pragma once

#include "platform/gtk/signal_connection.h"
#include "window/window_texts.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace window {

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
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
