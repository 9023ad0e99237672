#pragma once

#include "window/app/app_config.h"
#include "platform/gtk/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace window {

// The program's window icon as an image; none when it has none or the
// image cannot be read (the window simply has no icon of its own).
platform::GObjectPtr<GdkPixbuf> load_window_icon(const AppConfig& config);

} // namespace window
