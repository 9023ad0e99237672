#pragma once

#include "platform/gtk/signal_connection.h"
#include "platform/gtk/window_policy.h"

#include <webkit2/webkit2.h>

namespace platform {

// Every permission a page asks for is granted or denied by the policy, at
// once: nothing is left for WebKit to ask the user.
class WindowPermissions {
public:
    // `policy` outlives this object.
    WindowPermissions(WebKitWebView* web_view, WindowPolicy& policy);
    WindowPermissions(const WindowPermissions&) = delete;
    WindowPermissions& operator=(const WindowPermissions&) = delete;

private:
    static gboolean on_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self) noexcept;
    bool grant(WebKitWebView* web_view, WebKitPermissionRequest* request);

    WindowPolicy& policy_;
    SignalConnection connection_;
};

} // namespace platform
