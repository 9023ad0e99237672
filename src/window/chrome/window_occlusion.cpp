#include "window/chrome/window_occlusion.h"

namespace window {

namespace {

    gboolean on_visibility_changed(GtkWidget*, GdkEventVisibility* event, gpointer page_area) noexcept
    {
        // Only a window's visibility changes here: nothing can throw.
        gtk_widget_set_child_visible(GTK_WIDGET(page_area), event->state != GDK_VISIBILITY_FULLY_OBSCURED);
        return FALSE;
    }

    // A window manager minimises a window by unmapping it behind GTK's back:
    // GTK keeps the widgets mapped and its frame clock ticking, so what the
    // window draws itself (the spinner) would go on. WebKit notices on its own.
    gboolean on_unmapped(GtkWidget*, GdkEvent*, gpointer page_area) noexcept
    {
        gtk_widget_set_child_visible(GTK_WIDGET(page_area), FALSE);
        return FALSE;
    }

    gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer page_area) noexcept
    {
        gtk_widget_set_child_visible(GTK_WIDGET(page_area), TRUE);
        return FALSE;
    }

} // namespace

std::vector<platform::SignalConnection> pause_drawing_while_hidden(GtkWindow* window, GtkWidget* page_area)
{
    std::vector<platform::SignalConnection> connections;
    connections.push_back(pause_drawing_while_covered(window, page_area));
    connections.push_back(platform::connect(GTK_WIDGET(window), "unmap-event", &on_unmapped, page_area));
    connections.push_back(platform::connect(GTK_WIDGET(window), "map-event", &on_mapped, page_area));
    return connections;
}

platform::SignalConnection pause_drawing_while_covered(GtkWindow* window, GtkWidget* page_area)
{
    gtk_widget_add_events(GTK_WIDGET(window), GDK_VISIBILITY_NOTIFY_MASK);
    return platform::connect(GTK_WIDGET(window), "visibility-notify-event", &on_visibility_changed, page_area);
}

} // namespace window
