/*
 * Turns key presses and Ctrl+scroll into window actions. A key is first renamed by latin_keyval(),
 * then looked up by shortcut_action() in a list built once from the shortcut table; a match runs
 * its action and is consumed, anything else goes on to the page. Wheel notches zoom directly,
 * while smooth deltas are summed in scroll_pending_ between events. Both handlers get the
 * WindowKeys as a bare pointer, so its connections must not outlive it.
 */
#include "platform/gtk/window_keys.h"

#include "platform/callback_guard.h"
#include "platform/diagnostics.h"

#include <cmath>

namespace platform {

namespace {

    struct Shortcut {
        std::vector<const char*> accelerators; // as gtk_accelerator_parse reads them
        WindowAction action;
    };

    // One row a shortcut. Shift is allowed where a layout needs it to reach
    // the key (+, _), and with F5.
    const std::vector<Shortcut> shortcuts = {
        { { "<Control>equal", "<Control>plus", "<Control>KP_Add", "<Control><Shift>equal", "<Control><Shift>plus",
              "<Control><Shift>KP_Add" },
            &zoom_in },
        { { "<Control>minus", "<Control>underscore", "<Control>KP_Subtract", "<Control><Shift>minus",
              "<Control><Shift>underscore", "<Control><Shift>KP_Subtract" },
            &zoom_out },
        { { "<Control>0", "<Control>KP_0", "<Control>KP_Insert" }, &reset_zoom },
        { { "F5", "<Shift>F5", "<Control>r" }, &reload_page },
        { { "<Control>f" }, &show_find_bar },
        { { "<Control>p" }, &print_page },
        { { "<Control>q", "<Control>w" }, &request_close },
    };

    struct Binding {
        guint keyval;
        GdkModifierType modifiers;
        WindowAction action;
    };

    // The table's accelerators, read once.
    const std::vector<Binding>& bindings()
    {
        static const std::vector<Binding> read = [] {
            std::vector<Binding> all;
            for (const auto& shortcut : shortcuts) {
                for (const char* accelerator : shortcut.accelerators) {
                    Binding binding { 0, GdkModifierType(0), shortcut.action };
                    gtk_accelerator_parse(accelerator, &binding.keyval, &binding.modifiers);
                    // gtk_accelerator_parse leaves the keyval 0 for text it cannot read; that
                    // entry is reported and skipped, and the rest of its row still works.
                    if (binding.keyval)
                        all.push_back(binding);
                    else
                        report_diagnostic(std::string("window keys: unreadable accelerator ") + accelerator);
                }
            }
            return all;
        }();
        return read;
    }

    // The key as the first (usually Latin) layout names it, so Ctrl+R still
    // reloads while a Cyrillic or Greek layout is active.
    guint latin_keyval(const GdkEventKey* event)
    {
        // ASCII keys, and everything from the keypad block up, which includes F5 (0xffc2), are
        // taken as they are. Cyrillic_ka (0x6cb) lies between, so it goes on to be translated and
        // comes out as r on a Latin first layout.
        if (event->keyval < 0x80 || event->keyval >= GDK_KEY_KP_Space)
            return event->keyval;
        guint keyval = 0;
        GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
        // Group 0 is the first layout. When that gives no ASCII key either, the original keyval is
        // kept.
        if (keymap
            && gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(event->state), 0,
                &keyval, nullptr, nullptr, nullptr)
            && keyval < 0x80)
            return keyval;
        return event->keyval;
    }

} // namespace

WindowAction shortcut_action(guint keyval, GdkModifierType modifiers)
{
    // Caps Lock or Shift delivers R where the table has r, so the key is folded to lower case; the
    // mask below drops the lock and mouse button bits, which would spoil the comparison.
    guint lower = gdk_keyval_to_lower(keyval);
    guint pressed = modifiers & gtk_accelerator_get_default_mod_mask();
    for (const auto& binding : bindings()) {
        // Modifiers must match exactly: Ctrl+R reloads, but Ctrl+Shift+R finds no row and stays
        // with the page.
        if (binding.keyval == lower && binding.modifiers == pressed)
            return binding.action;
    }
    return nullptr;
}

WindowKeys::WindowKeys(Window& window, GtkWindow* gtk_window, WebKitWebView* web_view) : window_(window)
{
    connections_.push_back(connect(GTK_WIDGET(gtk_window), "key-press-event", &on_key_press, this));
    connections_.push_back(connect(GTK_WIDGET(web_view), "scroll-event", &on_scroll, this));
}

gboolean WindowKeys::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
{
    auto* self = static_cast<WindowKeys*>(data);
    WindowAction action = guard_callback(
        "window key", [&] { return shortcut_action(latin_keyval(event), GdkModifierType(event->state)); },
        WindowAction(nullptr));
    if (!action)
        return FALSE;
    // The print dialog runs a loop of its own: the window may be gone after it.
    guard_callback("window key", [&] { action(self->window_); });
    // TRUE keeps the key from the page. `self` may be dangling by now, so it is not read here.
    return TRUE;
}

gboolean WindowKeys::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) noexcept
{
    if (!(event->state & GDK_CONTROL_MASK))
        return FALSE;
    guard_callback("scroll zoom", [&] { static_cast<WindowKeys*>(data)->scroll(*event); });
    // Consumed even when no step was made, so the page does not scroll while small deltas add up.
    return TRUE;
}

void WindowKeys::scroll(const GdkEventScroll& event)
{
    int direction = 0;
    switch (event.direction) {
    case GDK_SCROLL_UP:
        direction = 1;
        break;
    case GDK_SCROLL_DOWN:
        direction = -1;
        break;
    case GDK_SCROLL_SMOOTH:
        // Touchpads send small deltas; one notch of a wheel is 1.
        scroll_pending_ -= event.delta_y;
        // delta_y is positive downwards, hence the subtraction above. Three events of -0.4 bring
        // the sum to 1.2: one step in, and the sum starts again from 0, so one event gives at most
        // one step.
        if (std::abs(scroll_pending_) >= 1) {
            direction = scroll_pending_ > 0 ? 1 : -1;
            scroll_pending_ = 0;
        }
        break;
    default:
        break;
    }
    if (direction > 0)
        zoom_in(window_);
    else if (direction < 0)
        zoom_out(window_);
}

} // namespace platform
