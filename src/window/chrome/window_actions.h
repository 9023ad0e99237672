#pragma once

// What the user can ask of a window besides its page: zoom, reload, going
// back and forward, find, print and close. The window's keys call these.

#include "window/window.h"

namespace window {

using WindowAction = void (*)(Window& window);

// One zoom step in or out, or back to 100 %.
void zoom_in(Window& window);
void zoom_out(Window& window);
void reset_zoom(Window& window);
// The page is shown at another zoom than 100 %.
bool is_zoomed(Window& window);
// Reloads the page when the guard allows it for the current address.
void reload_page(Window& window);
// One step back or forward through the page's history, when there is one;
// the guard decides whether the window goes there.
void go_back(Window& window);
void go_forward(Window& window);
// Opens the find bar with its text selected.
void show_find_bar(Window& window);
// The desktop's print dialog for the page; a modal one, with a loop of its
// own: the window may be gone when it returns.
void print_page(Window& window);
// Closes as the close button does: the page may ask the user first.
void request_close(Window& window);

} // namespace window
