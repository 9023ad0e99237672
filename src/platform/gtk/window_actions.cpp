/*
 * Wraps Window's methods as free functions of one shape, so the shortcut table can hold their
 * addresses; the zoom functions differ only in the direction passed.
 */
#include "platform/gtk/window_actions.h"

namespace platform {

void zoom_in(Window& window) { window.step_zoom(1); }

void zoom_out(Window& window) { window.step_zoom(-1); }

void reset_zoom(Window& window) { window.step_zoom(0); }

void reload_page(Window& window) { window.reload_page(); }

void show_find_bar(Window& window) { window.show_find_bar(); }

void print_page(Window& window) { window.print_page(); }

void request_close(Window& window) { window.request_close(); }

} // namespace platform
