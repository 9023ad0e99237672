/*
 * Turns each wish of the user into a call on the window or its parts, which are fetched anew
 * through insides; no state is kept here.
 */
#include "window/chrome/window_actions.h"

#include "window/window_insides.h"

namespace window {

namespace {

    void set_zoom(Window& window, double zoom) { webkit_web_view_set_zoom_level(insides(window).web_view, zoom); }

    double zoom_of(Window& window) { return webkit_web_view_get_zoom_level(insides(window).web_view); }

} // namespace

void zoom_in(Window& window) { set_zoom(window, next_zoom_step(zoom_of(window), 1)); }

void zoom_out(Window& window) { set_zoom(window, next_zoom_step(zoom_of(window), -1)); }

void reset_zoom(Window& window) { set_zoom(window, 1.0); }

// Compares exactly, which fits reset_zoom, as that sets 1.0 itself.
bool is_zoomed(Window& window) { return zoom_of(window) != 1.0; }

void reload_page(Window& window)
{
    auto& parts = insides(window);
    const char* uri = webkit_web_view_get_uri(parts.web_view);
    // A view without an address, or with one that does not parse, gives nullopt and is not
    // reloaded.
    auto address = uri ? url::parse(uri) : std::nullopt;
    if (address && WindowGuard::may_reload(*address))
        window.reload();
}

void go_back(Window& window)
{
    WebKitWebView* view = insides(window).web_view;
    if (webkit_web_view_can_go_back(view))
        webkit_web_view_go_back(view);
}

void go_forward(Window& window)
{
    WebKitWebView* view = insides(window).web_view;
    if (webkit_web_view_can_go_forward(view))
        webkit_web_view_go_forward(view);
}

void show_find_bar(Window& window) { insides(window).find_bar->show(); }

void print_page(Window& window)
{
    auto& parts = insides(window);
    // adopt takes over the reference the new operation comes with, so it is released on return.
    // Nothing here touches the window after the dialog, which may have outlived it.
    auto operation = platform::GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(parts.web_view));
    // The printing itself goes on after the dialog, holding its own reference.
    webkit_print_operation_run_dialog(operation.get(), parts.gtk_window);
}

void request_close(Window& window) { insides(window).close_guard->request_close(); }

} // namespace window
