// What the window does when its page dies or cannot load: it asks the
// window's policy, so the program can bring the page back or show its own
// explanation instead of a frozen frame or WebKit's built-in error page.

#include "platform/gtk/window.h"

#include "platform/gtk/page_spinner.h"

#include "platform/callback_guard.h"

namespace platform {

namespace {

    PageProcessEnd end_for(WebKitWebProcessTerminationReason reason)
    {
        switch (reason) {
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return PageProcessEnd::MemoryLimit;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return PageProcessEnd::Requested;
        case WEBKIT_WEB_PROCESS_CRASHED:
        default:
            return PageProcessEnd::Crashed;
        }
    }

    // Loads that stop without failing: cancelled by a newer load or by the
    // page, refused by the navigation policy, or handed to a media player.
    bool is_failure(const GError* error)
    {
        return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
            && !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
            && !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)
            && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    }

} // namespace

void Window::reload()
{
    if (webkit_web_view_get_uri(web_view_))
        webkit_web_view_reload(web_view_);
    else
        webkit_web_view_load_uri(web_view_, settings_.first_page.c_str());
}

void Window::on_web_process_terminated(
    WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) noexcept
{
    auto* self = static_cast<Window*>(data);
    guard_callback("page process ended", [&] {
        // The page that placed the spinner is gone.
        self->spinner_->hide();
        self->policy().page_process_ended(*self, end_for(reason));
    });
}

gboolean Window::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) noexcept
{
    auto* self = static_cast<Window*>(data);
    return guard_callback("page load failed", [&]() -> gboolean {
        if (!error || !uri || !is_failure(error))
            return FALSE;
        auto address = url::parse(uri);
        if (!address)
            return FALSE;
        return self->policy().load_failed(*self, *address, error->message ? error->message : "") ? TRUE : FALSE;
    }, gboolean(FALSE));
}

} // namespace platform
