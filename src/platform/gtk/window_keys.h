#pragma once

// The window's shortcuts, taken on the window before the page sees them,
// and Ctrl + the scroll wheel, which zooms the page.

#include "platform/gtk/signal_connection.h"
#include "platform/gtk/window_actions.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace platform {

// What the key `keyval` with `modifiers` does, or null when it is the
// page's. The key is named as the first (usually Latin) layout names it.
WindowAction shortcut_action(guint keyval, GdkModifierType modifiers);

class WindowKeys {
public:
    // `window` outlives this object; `gtk_window` and `web_view` are its own.
    WindowKeys(Window& window, GtkWindow* gtk_window, WebKitWebView* web_view);
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

private:
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) noexcept;
    void scroll(const GdkEventScroll& event);

    Window& window_;
    double scroll_pending_ = 0; // smooth-scroll distance not yet turned into a step
    std::vector<SignalConnection> connections_;
};

} // namespace platform
