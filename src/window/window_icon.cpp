#include "window/window_icon.h"

#include "platform/diagnostics.h"
#include "platform/gtk/glib_holders.h"

namespace window {

platform::GObjectPtr<GdkPixbuf> load_window_icon(const AppConfig& config)
{
    if (config.window_icon.empty())
        return {};
    auto png = platform::decompress(config.window_icon.front());
    if (!png)
        return {};
    platform::ErrorHolder error;
    auto loader = platform::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", error.out()));
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png->data()), png->size(), error.out())
        || !gdk_pixbuf_loader_close(loader.get(), error.out())) {
        platform::report_diagnostic("window icon: " + error.message());
        return {};
    }
    return platform::GObjectPtr<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

} // namespace window
