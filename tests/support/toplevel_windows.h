#pragma once

// The windows this process has open, as GTK lists them. Header-only: for
// tests that link the window shell (GTK).

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace test_support {

// Every GtkWindow of this process, shown or not, popups and dialogs included.
inline std::vector<GtkWindow*> toplevel_windows()
{
    // GTK hands out the list, not the windows: only the list is freed.
    const std::unique_ptr<GList, decltype(&g_list_free)> list(gtk_window_list_toplevels(), &g_list_free);
    std::vector<GtkWindow*> windows;
    for (GList* item = list.get(); item; item = item->next)
        windows.push_back(GTK_WINDOW(item->data));
    return windows;
}

// The shown windows that are ordinary top-level windows (not popup menus
// or tooltips): what the user sees as the program's windows.
inline int shown_toplevel_windows()
{
    int shown = 0;
    for (GtkWindow* window : toplevel_windows())
        shown += gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL;
    return shown;
}

} // namespace test_support
