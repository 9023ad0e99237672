#include "shell/main_window.h"

#include "guard/download_policy.h"
#include "guard/load_failure.h"
#include "guard/navigation_policy.h"
#include "guard/page_load_check.h"
#include "guard/refusal_line.h"
#include "shell/main_window_conventions.h"
#include "shell/main_window_menu.h"
#include "shell/identity.h"
#include "shell/page_recovery.h"
#include "shell/shell.h"
#include "shell/splash_error.h"
#include "shell/window_notices.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kestrum_desktop {

namespace {

    // The log path while the log is open.
    std::optional<std::filesystem::path> open_log_path(Shell& shell)
    {
        auto launch = shell.launch.lock();
        if (!launch->has_value())
            return std::nullopt;
        return (*launch)->log_path;
    }

    // KESTRUM_DEVTOOLS=1 brings back Inspect Element.
    bool developer_tools_wanted()
    {
        const char* value = std::getenv("KESTRUM_DEVTOOLS");
        return value && std::strcmp(value, "1") == 0;
    }

} // namespace

std::optional<std::string> open_main_window(const platform::AppHandle& app)
{
    std::string asset_scheme = app.config().asset_scheme;
    platform::WindowSettings settings;
    settings.label = main_window_label;
    settings.first_page = app.asset_url("index.html");
    settings.title = identity::product_name;
    settings.width = 1320;
    settings.height = 880;
    settings.min_width = 960;
    settings.min_height = 640;
    settings.background = "#f7f7f5"; // the splash page's own background: no white flash
    auto notices = std::make_shared<WindowNotices>(app.state<Shell>());
    settings.on_navigation = [asset_scheme, notices](const url::Url& address, platform::NavigationSource source) {
        auto decision = decide_navigation(address, asset_scheme, source);
        if (decision == NavigationDecision::Refuse)
            notices->refused(address);
        return decision == NavigationDecision::Allow;
    };
    settings.on_new_window = [notices](const url::Url& address, platform::NavigationSource source) {
        if (decide_new_window(address, source) == NavigationDecision::Refuse)
            notices->refused(address);
    };
    settings.on_page_load = [shell = app.state<Shell>(), notices](platform::Window& window, const url::Url& address,
                                platform::PageLoadEvent event) {
        if (event == platform::PageLoadEvent::Committed) {
            notices->new_page();
            // A new page: it asks for the splash state when it wants it.
            shell->splash_listening = false;
        } else if (event == platform::PageLoadEvent::Finished) {
            // A page whose request was refused (another load was under way)
            // still gets what is pushed from now on.
            shell->splash_listening = true;
        }
        on_page_loaded(window, open_log_path(*shell), address, event);
    };
    settings.allow_download = [notices](const url::Url& download, const std::optional<url::Url>& page) {
        bool allowed = allow_download(download, page);
        if (!allowed)
            notices->line("download refused " + short_address_for_log(download));
        return allowed;
    };
    settings.on_notice = [notices](const std::string& line) { notices->line(line); };
    settings.developer_tools = developer_tools_wanted();
    settings.context_menu = main_window_menu(settings.developer_tools);
    // A page that does not answer a close request by then is hung (a busy
    // or stopped web process); the window closes anyway.
    settings.close_unanswered_after = std::chrono::seconds(5);
    settings.one_save_dialog_at_a_time = true;
    settings.temporary_prefix = "kestrum-";
    add_window_conventions(settings, app);

    settings.on_page_process_ended = [app](platform::Window& window, platform::PageProcessEnd why) {
        recover_page(app, window, why);
    };
    settings.on_load_failed = [app](platform::Window&, const url::Url& address, const std::string& reason) {
        auto message = workbench_load_failure(address, reason);
        if (message)
            show_splash_error(app, *message);
        return message.has_value();
    };

    auto created = app.create_window(std::move(settings));
    if (auto* error = std::get_if<std::string>(&created))
        return *error;
    return std::nullopt;
}

} // namespace kestrum_desktop
