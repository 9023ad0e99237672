#include "platform/gtk/download_link_watch.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"

#include <algorithm>

namespace platform {

namespace {

constexpr const char* world = "download-links";
constexpr const char* handler = "downloadLink";
// Clicks a page can pile up before the window sees a navigation.
constexpr std::size_t most_clicks = 16;

constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.downloadLink;
  addEventListener("click", (event) => {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    const link = path.find((node) =>
      (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute("download"));
    if (link && typeof link.href === "string" && link.href) channel.postMessage(link.href);
  }, true);
})();)JS";

using UserScriptHolder = RefHolder<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

} // namespace

DownloadLinkWatch::DownloadLinkWatch(WebKitUserContentManager* manager)
{
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler, world);
    connection_ = connect(manager, (std::string("script-message-with-reply-received::") + handler).c_str(), &on_report, this);
    auto script = UserScriptHolder::adopt(webkit_user_script_new_for_world(watch_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

gboolean DownloadLinkWatch::on_report(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) noexcept
{
    auto* self = static_cast<DownloadLinkWatch*>(data);
    guard_callback("download link", [&] {
        GCharHolder text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
        auto address = text ? url::parse(text.get()) : std::nullopt;
        if (!address)
            return;
        self->forget_stale();
        if (self->clicks_.size() >= most_clicks)
            self->clicks_.pop_front();
        self->clicks_.push_back({ address->href(), std::chrono::steady_clock::now() });
    });
    auto nothing = RefHolder<JSCValue, g_object_ref, g_object_unref>::adopt(jsc_value_new_undefined(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, nothing.get());
    return TRUE;
}

void DownloadLinkWatch::forget_stale()
{
    auto now = std::chrono::steady_clock::now();
    while (!clicks_.empty() && now - clicks_.front().at > fresh)
        clicks_.pop_front();
}

bool DownloadLinkWatch::take(const url::Url& address)
{
    forget_stale();
    auto href = address.href();
    auto it = std::find_if(clicks_.begin(), clicks_.end(), [&](const Click& click) { return click.href == href; });
    if (it == clicks_.end())
        return false;
    clicks_.erase(it);
    return true;
}

} // namespace platform
