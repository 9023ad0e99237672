/*
 * Turns WebKit's termination reasons and load errors into the two answers the window's handlers
 * act on: how the page's process ended, and whether a stopped load counts as failed.
 */
#include "window/page/page_failures.h"

namespace window {

PageProcessEnd page_process_end(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return PageProcessEnd::MemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return PageProcessEnd::Requested;
    case WEBKIT_WEB_PROCESS_CRASHED:
    // A reason not named above is reported as a crash.
    default:
        return PageProcessEnd::Crashed;
    }
}

bool is_load_failure(const GError* error)
{
    // g_error_matches() gives false for a null error, so null would count as a failure here:
    // callers test for null first.
    return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        && !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        && !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)
        && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

} // namespace window
