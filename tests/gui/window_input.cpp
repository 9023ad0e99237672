/*
 * Finds a window's X id and hands it to xdotool, pumping the main loop in 5 ms slices. Both
 * helpers pump 150 ms more before returning, so late events are handled before the caller checks
 * their effect.
 */
#include "window_input.h"

#include "support/xdotool.h"

#include "platform/gtk/window_insides.h"

#include <gdk/gdkx.h>

namespace kestrum_test {

namespace {

    unsigned long x_window(platform::Window& window)
    {
        // The window must be realized already: until then GTK has no GdkWindow to take an id from.
        return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(platform::insides(window).gtk_window)));
    }

    test_support::Xdotool pumping_xdotool()
    {
        return test_support::Xdotool({}, [] { pump_for(5ms); });
    }

} // namespace

bool type_keys(platform::Window& window, const std::vector<std::string>& keys)
{
    // No window manager here: xdotool sets the focus itself.
    bool ok = pumping_xdotool().keys(x_window(window), keys, { .window_manager = false, .delay = 40ms });
    pump_for(150ms);
    return ok;
}

bool click_page(platform::Window& window, int button)
{
    GtkWidget* page = GTK_WIDGET(platform::insides(window).web_view);
    GtkAllocation allocation;
    gtk_widget_get_allocation(page, &allocation);
    int x = 0, y = 0;
    // Page coordinates become toplevel ones, matching the id given to mousemove: an 800x600 page
    // placed at (0, 40) is clicked at (400, 340).
    gtk_widget_translate_coordinates(page, gtk_widget_get_toplevel(page), allocation.width / 2, allocation.height / 2, &x, &y);
    bool ok = pumping_xdotool().succeeds({ "mousemove", "--window", std::to_string(x_window(window)), std::to_string(x),
        std::to_string(y), "click", std::to_string(button) });
    pump_for(150ms);
    return ok;
}

} // namespace kestrum_test
