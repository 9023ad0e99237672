/*
 * Injects a script into a named script world and passes the strings it posts to a callback. The
 * constructor registers the handler, connects its signal and adds the script; on_posted() then
 * receives each message, forwards it if it is a string, and replies.
 */
#include "window/navigation/isolated_script_channel.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"

namespace window {

namespace {

using UserScriptHolder = platform::RefHolder<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

} // namespace

IsolatedScriptChannel::IsolatedScriptChannel(WebKitUserContentManager* manager, const char* world, const char* handler,
    const char* script, std::function<void(const std::string&)> on_message)
    : name_(world)
    , on_message_(std::move(on_message))
{
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler, world);
    // The part after "::" is the signal's detail: channels sharing one manager each hear their own
    // handler's messages.
    connection_ = platform::connect(manager, (std::string("script-message-with-reply-received::") + handler).c_str(), &on_posted, this);
    // Injected at document start, so its listeners are in place before the page's own scripts run.
    // The two null lists mean no address is left out.
    auto user_script = UserScriptHolder::adopt(webkit_user_script_new_for_world(script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, user_script.get());
}

gboolean IsolatedScriptChannel::on_posted(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) noexcept
{
    auto* self = static_cast<IsolatedScriptChannel*>(data);
    platform::guard_callback(self->name_.c_str(), [&] {
        // Anything but a string is passed over without a call.
        platform::GCharHolder text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
        if (text)
            self->on_message_(text.get());
    });
    // Sent for ignored messages too: the script's postMessage() returns a promise, which this
    // settles with undefined.
    auto nothing = platform::RefHolder<JSCValue, g_object_ref, g_object_unref>::adopt(jsc_value_new_undefined(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, nothing.get());
    return TRUE;
}

} // namespace window
