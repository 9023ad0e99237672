/*
 * Assembles the parts around a window's page and carries out its commands. The constructor puts
 * the find bar and the page area into one box. Closing and finding go through conventions_, which
 * must exist by then; reload, zoom and printing work on the web view directly.
 */
#include "platform/gtk/window_conventions.h"

namespace platform {

WindowConventions::WindowConventions(Window& window)
    : find_bar(window.web_view(), window.settings().texts)
    , close_guard(window.gtk_window(), window.web_view(), window.settings().texts, window.settings().close_unanswered_after)
    , geometry(window.gtk_window(), window.web_view(), window.settings())
    , content_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))
    , keys_(window, window.gtk_window(), window.web_view())
{
    find_bar.place_in(GTK_BOX(content_));
    gtk_box_pack_start(GTK_BOX(content_), window.page_area(), TRUE, TRUE, 0);
    // Kept in the last declared member, so it is dropped before the other parts.
    connections_.push_back(connect_permission_requests(window));
}

void Window::request_close() { conventions_->close_guard.request_close(); }

void Window::reload_page()
{
    const char* uri = webkit_web_view_get_uri(web_view_);
    auto address = uri ? url::parse(uri) : std::nullopt;
    if (address && policy().may_reload(*address))
        webkit_web_view_reload(web_view_);
}

// Direction 0 sets 1.0 whatever the level; otherwise the step starts from the level WebKit reports
// now.
void Window::step_zoom(int direction)
{
    double now = webkit_web_view_get_zoom_level(web_view_);
    webkit_web_view_set_zoom_level(web_view_, direction == 0 ? 1.0 : next_zoom_step(now, direction));
}

void Window::show_find_bar() { conventions_->find_bar.show(); }

void Window::print_page()
{
    auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view_));
    // A modal dialog with a loop of its own; the printing itself goes on
    // after it, holding its own reference.
    webkit_print_operation_run_dialog(operation.get(), window_);
}

} // namespace platform
