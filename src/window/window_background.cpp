#include "window/window_background.h"

#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"

#include <memory>
#include <string>

namespace window {

namespace {

    // The X server fills the window with the page's background the moment
    // it is mapped, before GTK or WebKit draw anything; set once GTK has made
    // the X window (realize runs the class handler first), not by realizing
    // it early, which now and then held the page's first load back by half a
    // second.
    void set_server_background(GtkWidget* window, gpointer data) noexcept
    {
        // The only way to set the server-side background in GTK 3.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_set_background_rgba(gtk_widget_get_window(window), static_cast<const GdkRGBA*>(data));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

} // namespace

platform::SignalConnection paint_background_early(GtkWindow* window, const GdkRGBA& background)
{
    auto provider = platform::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    platform::GCharHolder color(gdk_rgba_to_string(&background));
    std::string css = std::string("window { background-color: ") + color.get() + "; }";
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
        GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return platform::connect(GTK_WIDGET(window), "realize", &set_server_background, std::make_unique<GdkRGBA>(background));
}

} // namespace window
