#include "window/app/app_core.h"

#include "platform/callback_guard.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <vector>

namespace window {

namespace {

constexpr const char* handler_name = "__shell_bridge__";

// The page-side library: window.__SHELL__.invoke(command, args) gives a
// promise of the command's JSON result.
constexpr const char* page_library = R"JS((() => {
  const channel = window.webkit.messageHandlers.__shell_bridge__;
  const invoke = (command, args) =>
    channel.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? null : args }));
  Object.defineProperty(window, "__SHELL__", { value: Object.freeze({ invoke }) });
})();)JS";

// What the bridge knows of the main frame, from its load events: the view's
// address already names the next page while a load is provisional, so it
// cannot tell who is talking.
struct Endpoint {
    AppCore* core;
    WebKitWebView* web_view;
    WindowCommandHandler window_commands;
    std::optional<url::Url> committed; // the page the main frame shows
    bool provisional = false;          // another page is on its way
};

// Only the program's own pages may call commands, and only while no other
// page is loading into the main frame: a page from the network (a local
// server's included) gets a refusal, and so does every call made while a
// redirect or navigation is under way.
bool sent_by_own_page(const Endpoint& endpoint)
{
    return !endpoint.provisional && endpoint.committed
        && endpoint.committed->scheme == endpoint.core->context.config.asset_scheme;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) noexcept
{
    auto& endpoint = *static_cast<Endpoint*>(data);
    platform::guard_callback("command bridge", [&] {
        switch (event) {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED:
            endpoint.provisional = true;
            break;
        case WEBKIT_LOAD_COMMITTED: {
            const char* uri = webkit_web_view_get_uri(web_view);
            endpoint.committed = uri ? url::parse(uri) : std::nullopt;
            endpoint.provisional = false;
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            endpoint.provisional = false;
            break;
        }
    });
}

bool is_window_command(const std::string& command) { return command.starts_with(window_command_prefix); }

gboolean answer(const Endpoint& endpoint, JSCValue* message, WebKitScriptMessageReply* reply)
{
    if (!sent_by_own_page(endpoint)) {
        webkit_script_message_reply_return_error_message(reply, "command refused");
        return TRUE;
    }

    platform::GCharHolder text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
    auto request = nlohmann::json::parse(text ? text.get() : "", nullptr, false);
    if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
        webkit_script_message_reply_return_error_message(reply, "malformed command");
        return TRUE;
    }

    auto command = request["command"].get<std::string>();
    auto args = request.value("args", nlohmann::json());
    bool for_window = is_window_command(command);
    if (for_window ? !endpoint.window_commands : !endpoint.core->command_handler) {
        webkit_script_message_reply_return_error_message(reply, "command refused");
        return TRUE;
    }

    std::string result_json;
    try {
        nlohmann::json result;
        if (for_window) {
            result = endpoint.window_commands(command, args);
        } else {
            auto self = endpoint.core->self.lock();
            result = endpoint.core->command_handler(AppHandle(self), command, args);
        }
        result_json = result.dump();
    } catch (const std::exception& e) {
        webkit_script_message_reply_return_error_message(reply, e.what());
        return TRUE;
    }

    auto value = platform::GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(jsc_value_get_context(message), result_json.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
    return TRUE;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) noexcept
{
    const auto& endpoint = *static_cast<Endpoint*>(data);
    bool answered = platform::guard_callback("command bridge", [&] { return answer(endpoint, message, reply) == TRUE; }, false);
    if (!answered)
        webkit_script_message_reply_return_error_message(reply, "command failed");
    return TRUE;
}

using UserScriptHolder = platform::RefHolder<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

} // namespace

std::vector<platform::SignalConnection> attach_command_bridge(AppCore& core, WebKitWebView* web_view,
    WebKitUserContentManager* content_manager, WindowCommandHandler window_commands)
{
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, handler_name, nullptr);
    auto endpoint = std::make_unique<Endpoint>(Endpoint { &core, web_view, std::move(window_commands), std::nullopt, false });
    Endpoint* shared = endpoint.get();
    std::vector<platform::SignalConnection> connections;
    // Load events first, so the endpoint is gone only after they are.
    connections.push_back(platform::connect(web_view, "load-changed", &on_load_changed, shared));
    connections.push_back(platform::connect(content_manager,
        (std::string("script-message-with-reply-received::") + handler_name).c_str(), &on_message, std::move(endpoint)));

    // The library is added to the program's own pages only.
    std::string own_pages = core.context.config.asset_scheme + "://*/*";
    const char* allow_list[] = { own_pages.c_str(), nullptr };
    auto script = UserScriptHolder::adopt(webkit_user_script_new(page_library, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(content_manager, script.get());
    return connections;
}

} // namespace window
