#include "window/chrome/window_keys.h"

#include "platform/callback_guard.h"
#include "platform/diagnostics.h"

#include <cmath>

namespace window {

namespace {

    constexpr KeyTurn first = KeyTurn::before_page;
    constexpr KeyTurn after = KeyTurn::after_page;
    constexpr KeyTurn first_while_zoomed = KeyTurn::before_page_while_zoomed;

    // A pinch reaches the page as Ctrl + the wheel, one step of it for each
    // quarter the fingers spread apart or close in.
    const double pinch_step_ratio = std::log(1.25);

    struct Row {
        std::vector<const char*> accelerators; // as gtk_accelerator_parse reads them
        WindowAction action;
        KeyTurn turn;
    };

    // One row a shortcut. Shift is allowed where a layout needs it to reach
    // the key (+, _), and with F5. A page may take every key but closing
    // for itself (a flow editor's own search and canvas zoom); Ctrl+0 it
    // gets once the window is back at 100 %.
    const std::vector<Row> rows = {
        { { "<Control>equal", "<Control>plus", "<Control>KP_Add", "<Control><Shift>equal", "<Control><Shift>plus",
              "<Control><Shift>KP_Add" },
            &zoom_in, after },
        { { "<Control>minus", "<Control>underscore", "<Control>KP_Subtract", "<Control><Shift>minus",
              "<Control><Shift>underscore", "<Control><Shift>KP_Subtract" },
            &zoom_out, after },
        { { "<Control>0", "<Control>KP_0", "<Control>KP_Insert" }, &reset_zoom, first_while_zoomed },
        { { "F5", "<Shift>F5", "<Control>r" }, &reload_page, after },
        // Alt+Left and Alt+Right: history_key_watch.h.
        { { "Back" }, &go_back, after },
        { { "Forward" }, &go_forward, after },
        { { "<Control>f" }, &show_find_bar, after },
        { { "<Control>p" }, &print_page, after },
        { { "<Control>q", "<Control>w" }, &request_close, first },
    };

    struct Binding {
        guint keyval;
        GdkModifierType modifiers;
        Shortcut shortcut;
    };

    // The table's accelerators, read once.
    const std::vector<Binding>& bindings()
    {
        static const std::vector<Binding> read = [] {
            std::vector<Binding> all;
            for (const auto& row : rows) {
                for (const char* accelerator : row.accelerators) {
                    Binding binding { 0, GdkModifierType(0), Shortcut { row.action, row.turn } };
                    gtk_accelerator_parse(accelerator, &binding.keyval, &binding.modifiers);
                    if (binding.keyval)
                        all.push_back(binding);
                    else
                        platform::report_diagnostic(std::string("window keys: unreadable accelerator ") + accelerator);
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

} // namespace

Shortcut find_shortcut(guint keyval, GdkModifierType modifiers)
{
    guint lower = gdk_keyval_to_lower(keyval);
    guint pressed = modifiers & gtk_accelerator_get_default_mod_mask();
    for (const auto& binding : bindings()) {
        if (binding.keyval == lower && binding.modifiers == pressed)
            return binding.shortcut;
    }
    return {};
}

Shortcut find_shortcut(const GdkEventKey& event)
{
    return find_shortcut(latin_keyval(&event), GdkModifierType(event.state));
}

WindowKeys::WindowKeys(Window& window, GtkWindow* gtk_window, WebKitWebView* web_view)
    : window_(window)
    , gtk_window_(gtk_window)
{
    connections_.push_back(platform::connect(GTK_WIDGET(gtk_window), "key-press-event", &on_key_press, this));
    connections_.push_back(platform::connect_after(GTK_WIDGET(web_view), "scroll-event", &on_scroll, this));
    connections_.push_back(platform::connect(GTK_WIDGET(web_view), "event", &on_event, this));
    connections_.push_back(platform::connect(GTK_WIDGET(web_view), "button-press-event", &on_button_press, this));
}

// The key goes to the focused widget first (the web view, or the find bar's
// entry). The web view passes it to the page and answers that it took it;
// when the page did not handle it, WebKit sends the same event again, and
// the web view lets that one through: only then do the window's shortcuts
// act. Every key ends here, so GtkWindow never hands one to the page twice.
gboolean WindowKeys::key_press(GdkEventKey* event)
{
    Shortcut shortcut = find_shortcut(*event);
    bool before_page = shortcut.turn == KeyTurn::before_page
        || (shortcut.turn == KeyTurn::before_page_while_zoomed && is_zoomed(window_));
    // The print dialog runs a loop of its own: the window may be gone after
    // an action, and nothing of it is touched afterwards.
    if (shortcut.action && before_page) {
        shortcut.action(window_);
        return TRUE;
    }
    if (gtk_window_propagate_key_event(gtk_window_, event))
        return TRUE;
    if (shortcut.action) {
        shortcut.action(window_);
        return TRUE;
    }
    // What GtkWindow does with a key nobody took: mnemonics and
    // accelerators, then its key bindings (Tab moves the focus).
    if (!gtk_window_activate_key(gtk_window_, event))
        gtk_bindings_activate_event(G_OBJECT(gtk_window_), event);
    return TRUE;
}

gboolean WindowKeys::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
{
    auto* self = static_cast<WindowKeys*>(data);
    return platform::guard_callback("window key", [&] { return self->key_press(event); }, gboolean(TRUE));
}

// The mouse's back and forward buttons (8 and 9 as X numbers them) step
// through the history, as in a browser; the page never sees them.
gboolean WindowKeys::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) noexcept
{
    if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9))
        return FALSE;
    auto* self = static_cast<WindowKeys*>(data);
    platform::guard_callback("history button", [&] { (event->button == 8 ? go_back : go_forward)(self->window_); });
    return TRUE;
}

// WebKit would make a pinch its own zoom of the page's view, which the page
// never sees and Ctrl+0 does not undo. Browsers hand a pinch to the page as
// Ctrl + the wheel; so does the window, and what the page leaves alone comes
// back as such a wheel and zooms the window.
gboolean WindowKeys::on_event(GtkWidget*, GdkEvent* event, gpointer data) noexcept
{
    if (event->type != GDK_TOUCHPAD_PINCH)
        return FALSE;
    platform::guard_callback("pinch", [&] { static_cast<WindowKeys*>(data)->pinch(*event); });
    return TRUE;
}

void WindowKeys::pinch(const GdkEvent& event)
{
    const GdkEventTouchpadPinch& pinch = event.touchpad_pinch;
    if (pinch.phase == GDK_TOUCHPAD_GESTURE_PHASE_BEGIN)
        pinch_scale_ = 1;
    if (pinch.phase != GDK_TOUCHPAD_GESTURE_PHASE_UPDATE || pinch.scale <= 0 || pinch_scale_ <= 0 || !pinch.window)
        return;
    // Spreading the fingers zooms in, as the wheel turned up does.
    double steps = std::log(pinch_scale_ / pinch.scale) / pinch_step_ratio;
    pinch_scale_ = pinch.scale;
    if (steps == 0)
        return;
    GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
    wheel->scroll.window = GDK_WINDOW(g_object_ref(pinch.window));
    wheel->scroll.time = pinch.time;
    wheel->scroll.x = pinch.x;
    wheel->scroll.y = pinch.y;
    wheel->scroll.x_root = pinch.x_root;
    wheel->scroll.y_root = pinch.y_root;
    wheel->scroll.state = GdkModifierType(pinch.state | GDK_CONTROL_MASK);
    wheel->scroll.direction = GDK_SCROLL_SMOOTH;
    wheel->scroll.delta_y = steps;
    gdk_event_set_device(wheel, gdk_event_get_device(&event));
    gdk_event_set_source_device(wheel, gdk_event_get_source_device(&event));
    gtk_main_do_event(wheel);
    gdk_event_free(wheel);
}

gboolean WindowKeys::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) noexcept
{
    if (!(event->state & GDK_CONTROL_MASK))
        return FALSE;
    platform::guard_callback("scroll zoom", [&] { static_cast<WindowKeys*>(data)->scroll(*event); });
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

} // namespace window
