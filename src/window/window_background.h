#pragma once

#include "platform/gtk/signal_connection.h"

#include <gtk/gtk.h>

namespace window {

// Paints `background` from the window's very first frame: the X server's
// fill first, then GTK draws it behind the web view.
[[nodiscard]] platform::SignalConnection paint_background_early(GtkWindow* window, const GdkRGBA& background);

} // namespace window
