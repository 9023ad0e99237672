/*
 * Turns failed page loads into notices about refused origins. A script in its own WebKit world
 * posts the address of an element whose load failed; on_report() passes the text to report() and
 * answers the script. A failed load does not tell its cause, so report() judges the address again
 * with `allowed_` and consults `seen_` by origin before it gives notice.
 */
#include "platform/gtk/blocked_request_watch.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"

namespace platform {

namespace {

constexpr const char* world = "request-watch";
constexpr const char* handler = "failedLoad";

// Capture-phase error events reach the window for every element whose load
// failed; the address is whatever the element asked for.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.failedLoad;
  addEventListener("error", (event) => {
    const element = event.target;
    if (!(element instanceof Element)) return;
    const address = element.currentSrc || element.src || element.href || element.data || "";
    if (typeof address === "string" && address) channel.postMessage(address);
  }, true);
})();)JS";

using UserScriptHolder = RefHolder<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

std::string origin_of(const url::Url& address)
{
    // Path and query are left out, so addresses on one host and port share one text: host "cdn"
    // with port 8080 ends in "cdn:8080". Without a host nothing follows the slashes.
    std::string text = address.scheme + "://" + address.host.value_or("");
    if (address.port)
        text += ":" + std::to_string(*address.port);
    return text;
}

} // namespace

BlockedRequestWatch::BlockedRequestWatch(
    WebKitUserContentManager* manager, std::function<bool(const url::Url&)> allowed, std::function<void(const std::string&)> notice)
    : allowed_(std::move(allowed))
    , notice_(std::move(notice))
{
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler, world);
    connection_ = connect(manager, (std::string("script-message-with-reply-received::") + handler).c_str(), &on_report, this);
    // Added last: the script looks up its message handler as soon as it is injected, so the
    // handler must be registered by then.
    auto script = UserScriptHolder::adopt(webkit_user_script_new_for_world(watch_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

gboolean BlockedRequestWatch::on_report(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) noexcept
{
    auto* self = static_cast<BlockedRequestWatch*>(data);
    guard_callback("request watch", [&] {
        GCharHolder text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
        if (text)
            self->report(text.get());
    });
    // Outside the guarded block, so a message that is no string, or whose address is not reported,
    // is answered too.
    auto nothing = RefHolder<JSCValue, g_object_ref, g_object_unref>::adopt(jsc_value_new_undefined(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, nothing.get());
    return TRUE;
}

void BlockedRequestWatch::report(const std::string& address)
{
    auto parsed = url::parse(address);
    // An allowed address that failed did so for another reason, such as a missing file, and is no
    // news. Without a rule nothing is reported.
    if (!parsed || !allowed_ || allowed_(*parsed))
        return;
    std::string origin = origin_of(*parsed);
    if (seen_.first(origin))
        notice_("blocked " + origin);
}

} // namespace platform
