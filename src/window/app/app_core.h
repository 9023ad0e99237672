#pragma once

// The application's insides, shared by every AppHandle.

#include "window/app/application.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace window {

class AppCore {
public:
    explicit AppCore(AppContext context_)
        : context(std::move(context_))
        , paths(context.config.identifier, context.config.product_name)
    {
    }

    AppContext context;
    platform::PathService paths;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;
    CommandHandler command_handler;
    SetupHook setup;
    platform::GObjectPtr<WebKitWebContext> web_context;
    std::unordered_map<std::string, std::unique_ptr<Window>> windows; // UI thread only
    std::weak_ptr<AppCore> self;
};

// Serves the embedded assets under the configured scheme.
void register_asset_scheme(AppCore& core);

// Commands whose name starts with "window." are the window's own (its
// spinner); every other goes to the application's command handler.
inline constexpr const char* window_command_prefix = "window.";
using WindowCommandHandler = std::function<nlohmann::json(const std::string& command, const nlohmann::json& args)>;

// Connects the page-to-native command bridge of one web view; the bridge
// answers for as long as the returned connections live.
[[nodiscard]] std::vector<platform::SignalConnection> attach_command_bridge(AppCore& core, WebKitWebView* web_view,
    WebKitUserContentManager* content_manager, WindowCommandHandler window_commands);

// Builds one window; an error text on failure.
std::variant<std::unique_ptr<Window>, std::string> build_window(AppCore& core, WindowSettings settings);

} // namespace window
