/*
 * Hides the page area while the window is fully covered and shows it again once any part is
 * visible; `page_area` must outlive the returned connection.
 */
#include "platform/gtk/window_occlusion.h"

namespace platform {

namespace {

    gboolean on_visibility_changed(GtkWidget*, GdkEventVisibility* event, gpointer page_area) noexcept
    {
        // Only a window's visibility changes here: nothing can throw.
        gtk_widget_set_child_visible(GTK_WIDGET(page_area), event->state != GDK_VISIBILITY_FULLY_OBSCURED);
        return FALSE;
    }

} // namespace

SignalConnection pause_drawing_while_covered(GtkWindow* window, GtkWidget* page_area)
{
    // GDK delivers visibility events only to windows whose event mask asks for them.
    gtk_widget_add_events(GTK_WIDGET(window), GDK_VISIBILITY_NOTIFY_MASK);
    return connect(GTK_WIDGET(window), "visibility-notify-event", &on_visibility_changed, page_area);
}

} // namespace platform
