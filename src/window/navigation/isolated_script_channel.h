#pragma once

// A script of the window's own, run in every frame in a script world that
// pages cannot reach, and the texts it posts to its message handler, handed
// to the program on the UI thread.

#include "platform/gtk/signal_connection.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace window {

class IsolatedScriptChannel {
public:
    // `script` posts strings to window.webkit.messageHandlers[`handler`].
    IsolatedScriptChannel(WebKitUserContentManager* manager, const char* world, const char* handler, const char* script,
        std::function<void(const std::string&)> on_message);
    IsolatedScriptChannel(const IsolatedScriptChannel&) = delete;
    IsolatedScriptChannel& operator=(const IsolatedScriptChannel&) = delete;

private:
    static gboolean on_posted(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) noexcept;

    std::string name_;
    std::function<void(const std::string&)> on_message_;
    platform::SignalConnection connection_;
};

} // namespace window
