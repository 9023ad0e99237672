#include "platform/gtk/window_conventions.h"

#include <gdk/gdkkeysyms.h>

#include <cmath>

namespace platform {

namespace {

    enum class KeyAction { None, ZoomIn, ZoomOut, ZoomReset, Reload, Find, Print, Close };

    // The key as the first (usually Latin) layout names it, so Ctrl+R still
    // reloads while a Cyrillic or Greek layout is active.
    guint latin_keyval(const GdkEventKey* event)
    {
        if (event->keyval < 0x80 || event->keyval >= GDK_KEY_KP_Space)
            return event->keyval;
        guint keyval = 0;
        GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
        if (keymap
            && gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(event->state), 0,
                &keyval, nullptr, nullptr, nullptr)
            && keyval < 0x80)
            return keyval;
        return event->keyval;
    }

    KeyAction action_for(const GdkEventKey* event)
    {
        guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        guint keyval = latin_keyval(event);
        if (keyval == GDK_KEY_F5 && (modifiers & ~GDK_SHIFT_MASK) == 0)
            return KeyAction::Reload;
        bool control = modifiers & GDK_CONTROL_MASK;
        // Shift is allowed where a layout needs it to reach the key (+).
        if (!control || (modifiers & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK)))
            return KeyAction::None;
        bool shift = modifiers & GDK_SHIFT_MASK;
        switch (keyval) {
        case GDK_KEY_equal:
        case GDK_KEY_plus:
        case GDK_KEY_KP_Add:
            return KeyAction::ZoomIn;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            return KeyAction::ZoomOut;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
        case GDK_KEY_KP_Insert:
            return shift ? KeyAction::None : KeyAction::ZoomReset;
        default:
            break;
        }
        if (shift)
            return KeyAction::None;
        switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_r:
            return KeyAction::Reload;
        case GDK_KEY_f:
            return KeyAction::Find;
        case GDK_KEY_p:
            return KeyAction::Print;
        case GDK_KEY_q:
        case GDK_KEY_w:
            return KeyAction::Close;
        default:
            return KeyAction::None;
        }
    }

    gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
    {
        auto* window = static_cast<Window*>(data);
        KeyAction action = action_for(event);
        if (action == KeyAction::None)
            return FALSE;
        guard_callback("window key", [&] {
            switch (action) {
            case KeyAction::ZoomIn:
                window->step_zoom(1);
                break;
            case KeyAction::ZoomOut:
                window->step_zoom(-1);
                break;
            case KeyAction::ZoomReset:
                window->step_zoom(0);
                break;
            case KeyAction::Reload:
                window->reload_page();
                break;
            case KeyAction::Find:
                window->show_find_bar();
                break;
            case KeyAction::Print:
                // Runs the print dialog; the window may be gone afterwards.
                window->print_page();
                break;
            case KeyAction::Close:
                window->request_close();
                break;
            case KeyAction::None:
                break;
            }
        });
        return TRUE;
    }

    struct ScrollZoom {
        Window* window;
        double pending = 0; // smooth-scroll distance not yet turned into a step
    };

    gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) noexcept
    {
        if (!(event->state & GDK_CONTROL_MASK))
            return FALSE;
        auto* zoom = static_cast<ScrollZoom*>(data);
        guard_callback("scroll zoom", [&] {
            int direction = 0;
            switch (event->direction) {
            case GDK_SCROLL_UP:
                direction = 1;
                break;
            case GDK_SCROLL_DOWN:
                direction = -1;
                break;
            case GDK_SCROLL_SMOOTH:
                // Touchpads send small deltas; one notch of a wheel is 1.
                zoom->pending -= event->delta_y;
                if (std::abs(zoom->pending) >= 1) {
                    direction = zoom->pending > 0 ? 1 : -1;
                    zoom->pending = 0;
                }
                break;
            default:
                break;
            }
            if (direction)
                zoom->window->step_zoom(direction);
        });
        return TRUE;
    }

} // namespace

SignalConnection connect_window_keys(Window& window)
{
    return connect(GTK_WIDGET(window.gtk_window()), "key-press-event", &on_key_press, &window);
}

SignalConnection connect_zoom_scroll(Window& window)
{
    return connect(GTK_WIDGET(window.web_view()), "scroll-event", &on_scroll,
        std::make_unique<ScrollZoom>(ScrollZoom { &window }));
}

} // namespace platform
