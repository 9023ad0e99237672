#pragma once

#include "platform/gtk/signal_connection.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace window {

// Stops the page's drawing while `window` is fully covered by others, and
// brings it back the moment any of it shows again. WebKit already stops
// drawing in a minimised (unmapped) window, but keeps every animation running
// at full rate behind other windows; the X server says when a window is
// fully obscured, and the page (with what the window draws over it) is then
// taken off the screen, which WebKit
// treats as a hidden page. (A compositing window manager never reports a
// window as obscured; there this changes nothing.)
[[nodiscard]] platform::SignalConnection pause_drawing_while_covered(GtkWindow* window, GtkWidget* page_area);

// The same, and also while the window is minimised (unmapped).
[[nodiscard]] std::vector<platform::SignalConnection> pause_drawing_while_hidden(GtkWindow* window, GtkWidget* page_area);

} // namespace window
