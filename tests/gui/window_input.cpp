/*
 * Drives the page of a window in this process for tests, by two routes. Keys, clicks and the wheel
 * go through xdotool to the toplevel's X window, so their points are in that window's coordinates.
 * Touches and pinches are built as GDK events and handed straight to GTK, with points relative to
 * the page's own GdkWindow. Both routes find the page or its window through window::insides, and
 * each ends by running the main loop a moment longer, so a test reads the result after the page
 * could react.
 */
#include "window_input.h"

#include "support/xdotool.h"

#include "window/window_insides.h"

#include <gdk/gdkx.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace kestrum_test {

namespace {

    // The widget must be realized: before that it has no GdkWindow to take an X id from.
    unsigned long x_window(GtkWindow* window) { return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))); }
    unsigned long x_window(window::Window& window) { return x_window(window::insides(window).gtk_window); }

    test_support::Xdotool pumping_xdotool()
    {
        // The window's main loop is on this side, so a plain blocking wait for xdotool would leave
        // the events it sends unhandled until it ended.
        return test_support::Xdotool({}, [] { pump_for(5ms); });
    }

    void send_touch(GtkWidget* page, GdkEventType type, const Touch& touch, guint sequence, double x, double y)
    {
        GdkWindow* window = gtk_widget_get_window(page);
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference to the event's window, so the event needs one of its
        // own.
        event->touch.window = GDK_WINDOW(g_object_ref(window));
        event->touch.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
        event->touch.x = x;
        event->touch.y = y;
        int left = 0, top = 0;
        gdk_window_get_origin(window, &left, &top);
        event->touch.x_root = left + x;
        event->touch.y_root = top + y;
        // GDK compares this pointer only as an identity, so a plain number serves. It must not be
        // 0, since a null sequence means no touch at all.
        event->touch.sequence = reinterpret_cast<GdkEventSequence*>(static_cast<std::uintptr_t>(sequence));
        event->touch.emulating_pointer = touch.drives_pointer;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(page)));
        gdk_event_set_device(event, pointer);
        gdk_event_set_source_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    // The middle of the page, in the main window's coordinates.
    // The point `across` and `down` the page's width and height from its
    // top left corner, in the window's coordinates.
    std::pair<int, int> page_point(window::Window& window, double across, double down)
    {
        GtkWidget* page = GTK_WIDGET(window::insides(window).web_view);
        GtkAllocation allocation;
        gtk_widget_get_allocation(page, &allocation);
        int x = 0, y = 0;
        // A page of 1000 by 600 placed 40 below the window's top gives (500, 340) for its middle.
        gtk_widget_translate_coordinates(page, gtk_widget_get_toplevel(page), int(allocation.width * across),
            int(allocation.height * down), &x, &y);
        return { x, y };
    }

    std::pair<int, int> page_middle(window::Window& window) { return page_point(window, 0.5, 0.5); }

    void send_pinch(GtkWidget* page, GdkTouchpadGesturePhase phase, double scale)
    {
        GdkWindow* window = gtk_widget_get_window(page);
        GtkAllocation allocation;
        gtk_widget_get_allocation(page, &allocation);
        GdkEvent* event = gdk_event_new(GDK_TOUCHPAD_PINCH);
        event->touchpad_pinch.window = GDK_WINDOW(g_object_ref(window));
        event->touchpad_pinch.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
        event->touchpad_pinch.phase = phase;
        event->touchpad_pinch.n_fingers = 2;
        event->touchpad_pinch.x = allocation.width / 2.0;
        event->touchpad_pinch.y = allocation.height / 2.0;
        int left = 0, top = 0;
        gdk_window_get_origin(window, &left, &top);
        event->touchpad_pinch.x_root = left + event->touchpad_pinch.x;
        event->touchpad_pinch.y_root = top + event->touchpad_pinch.y;
        // Measured against the start of the gesture, not against the event before.
        event->touchpad_pinch.scale = scale;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(page)));
        gdk_event_set_device(event, pointer);
        gdk_event_set_source_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

} // namespace

bool type_keys(window::Window& window, const std::vector<std::string>& keys)
{
    return type_keys(window::insides(window).gtk_window, keys);
}

bool type_keys(GtkWindow* window, const std::vector<std::string>& keys)
{
    // No window manager here: xdotool sets the focus itself, which the X
    // server refuses a window it has not mapped yet (a dialog just shown).
    pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); });
    // xdotool talks to the X server over a connection of its own, so what GDK has queued must be
    // processed there first.
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(window)));
    bool ok = pumping_xdotool().keys(x_window(window), keys, { .window_manager = false, .delay = 40ms });
    // xdotool is done once the events are sent; the window may still have to handle them.
    pump_for(150ms);
    return ok;
}

bool click_page(window::Window& window, int button, double across, double down)
{
    auto [x, y] = page_point(window, across, down);
    bool ok = pumping_xdotool().succeeds({ "mousemove", "--window", std::to_string(x_window(window)), std::to_string(x),
        std::to_string(y), "click", std::to_string(button) });
    pump_for(150ms);
    return ok;
}

bool ctrl_wheel_page(window::Window& window, int notches)
{
    auto [x, y] = page_middle(window);
    // X reports the wheel as buttons, 4 for up and 5 for down, one click a notch: -3 becomes three
    // clicks of button 5. Ctrl is released in the same command, so it does not stay down for later
    // input.
    std::vector<std::string> args { "mousemove", "--window", std::to_string(x_window(window)), std::to_string(x),
        std::to_string(y), "keydown", "ctrl", "click", "--repeat", std::to_string(std::abs(notches)), "--delay", "40",
        notches > 0 ? "4" : "5", "keyup", "ctrl" };
    bool ok = pumping_xdotool().succeeds(args);
    pump_for(150ms);
    return ok;
}

void pinch_page(window::Window& window, double scale)
{
    GtkWidget* page = GTK_WIDGET(window::insides(window).web_view);
    send_pinch(page, GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1);
    constexpr int steps = 4;
    for (int step = 1; step <= steps; ++step) {
        pump_for(30ms);
        // Equal ratios rather than equal differences: a scale of 2 passes through about 1.19, 1.41
        // and 1.68 before 2. The scale must be positive.
        send_pinch(page, GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, std::pow(scale, double(step) / steps));
    }
    pump_for(30ms);
    send_pinch(page, GDK_TOUCHPAD_GESTURE_PHASE_END, scale);
    pump_for(150ms);
}

void touch_page(window::Window& window, const Touch& touch)
{
    static guint sequences = 0;
    // A new number for each touch, from 1 up, keeps a touch from being taken for the one before.
    const guint sequence = ++sequences;
    GtkWidget* page = GTK_WIDGET(window::insides(window).web_view);
    GtkAllocation allocation;
    gtk_widget_get_allocation(page, &allocation);
    const double x = allocation.width / 2.0;
    double y = allocation.height / 2.0;
    send_touch(page, GDK_TOUCH_BEGIN, touch, sequence, x, y);
    pump_for(100ms);
    // In steps, as a finger's moves come.
    for (int moved = 0; moved < touch.slide; moved += 20) {
        // Up is towards smaller y. A slide of 50 takes three steps, 60 pixels in all; a slide of 0
        // takes none and stays a tap.
        y -= 20;
        send_touch(page, GDK_TOUCH_UPDATE, touch, sequence, x, y);
        pump_for(30ms);
    }
    // The finger lifts where the last step left it.
    send_touch(page, GDK_TOUCH_END, touch, sequence, x, y);
    pump_for(150ms);
}

} // namespace kestrum_test
