#include "shell/application.h"

#include "shell/embedded_assets.h"
#include "shell/identity.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/spawn_runner.h"
#include "shell/stop_engine.h"
#include "splash/commands.h"

#include <cstdio>
#include <cstdlib>

namespace kestrum_desktop {

namespace {

constexpr const char* content_security_policy
    = "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
      "connect-src 'none'";

platform::AppConfig app_config()
{
    platform::AppConfig config;
    config.product_name = identity::product_name;
    config.version = identity::version;
    config.identifier = identity::identifier;
    config.asset_scheme = "kestrum";
    config.content_security_policy = content_security_policy;
    config.assets = splash_assets();
    config.window_icon = window_icon();
    return config;
}

std::optional<std::string> set_up(platform::AppHandle app)
{
    if (auto error = open_main_window(app))
        return error;
    if (!spawn_runner(app)) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    return std::nullopt;
}

void on_run_event(platform::AppHandle app, platform::RunEvent event)
{
    if (event == platform::RunEvent::Exit)
        stop_engine(*app.state<Shell>());
}

} // namespace

void run_application()
{
    platform::ApplicationBuilder builder;
    builder.manage(std::make_shared<Shell>()).invoke_handler(handle_command).setup(set_up);

    platform::AppContext context = platform::build_context_on_large_stack(app_config());

    auto built = builder.build(std::move(context));
    if (auto* error = std::get_if<std::string>(&built)) {
        std::fprintf(stderr, "failed to build Kestrum desktop: %s\n", error->c_str());
        std::exit(1);
    }
    std::get<platform::Application>(built).run(on_run_event);
}

} // namespace kestrum_desktop
