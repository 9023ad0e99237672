#pragma once

// The window's shortcuts, the mouse's back and forward buttons, and Ctrl +
// the scroll wheel or a touchpad's pinch, which zoom the page. The page gets
// a key, the wheel and the pinch first; the window acts on what it left
// alone, except closing, which is the window's before the page sees it, and
// Ctrl+0 while the window is zoomed: a page that keeps the zoom keys for
// itself cannot leave the window zoomed with no way back.

#include "platform/gtk/signal_connection.h"
#include "window/chrome/window_actions.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace window {

// Whether a shortcut acts before the page sees its key, or only on a key
// the page did not handle, or before the page only while the window is
// zoomed.
enum class KeyTurn { before_page, after_page, before_page_while_zoomed };

struct Shortcut {
    WindowAction action = nullptr; // null: the key is the page's alone
    KeyTurn turn = KeyTurn::after_page;
};

// What the key `keyval` with `modifiers` does, and when. The key is named as
// the first (usually Latin) layout names it.
Shortcut find_shortcut(guint keyval, GdkModifierType modifiers);
// What a key event does, its key named as find_shortcut() names it.
Shortcut find_shortcut(const GdkEventKey& event);
inline WindowAction shortcut_action(guint keyval, GdkModifierType modifiers)
{
    return find_shortcut(keyval, modifiers).action;
}

class WindowKeys {
public:
    // `window` outlives this object; `gtk_window` and `web_view` are its own.
    WindowKeys(Window& window, GtkWindow* gtk_window, WebKitWebView* web_view);
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

private:
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) noexcept;
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) noexcept;
    static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self) noexcept;
    gboolean key_press(GdkEventKey* event);
    void scroll(const GdkEventScroll& event);
    void pinch(const GdkEvent& event);

    Window& window_;
    GtkWindow* gtk_window_;
    double scroll_pending_ = 0; // smooth-scroll distance not yet turned into a step
    double pinch_scale_ = 1;    // the pinch's scale when the page last got a step of it
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
