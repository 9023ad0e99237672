#include "shell/main_window.h"

#include "guard/window_addresses.h"
#include "window/app/web_folders.h"
#include "shell/identity.h"
#include "shell/main_window_menu.h"
#include "shell/main_window_events.h"
#include "shell/main_window_texts.h"
#include "shell/window_state_file.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kestrum_desktop {

namespace {

    // KESTRUM_DEVTOOLS=1 brings back Inspect Element.
    bool developer_tools_wanted()
    {
        const char* value = std::getenv("KESTRUM_DEVTOOLS");
        return value && std::strcmp(value, "1") == 0;
    }

} // namespace

window::WindowSettings main_window_settings(const window::AppHandle& app)
{
    // A data folder refused for being a link has been logged once already.
    const window::WebFolders& folders = window::web_folders();
    std::optional<std::filesystem::path> state_file;
    if (auto data_dir = app.paths().app_data_dir(); data_dir && !folders.data_refused)
        state_file = *data_dir / window_state_file_name;
    auto loaded = state_file ? load_window_state(*state_file)
                             : LoadedWindowState { std::nullopt,
                                   folders.data_refused ? "" : "window state: no data folder, using defaults" };

    window::WindowSettings settings;
    settings.label = main_window_label;
    settings.first_page = app.asset_url("index.html");
    settings.title = identity::product_name;
    settings.width = 1320;
    settings.height = 880;
    settings.min_width = 960;
    settings.min_height = 640;
    settings.background = "#f7f7f5"; // the splash page's own background: no white flash
    settings.saved_state = loaded.state;
    settings.texts = main_window_texts();
    settings.events = std::make_shared<MainWindowEvents>(app, state_file, std::move(loaded.note));
    auto shell = app.state<Shell>();
    settings.log = std::shared_ptr<DiagnosticLog>(shell, &shell->log);
    settings.running_workbench = [weak = std::weak_ptr<Shell>(shell)]() -> std::optional<url::Url> {
        auto alive = weak.lock();
        return alive ? running_workbench(*alive) : std::nullopt;
    };
    settings.developer_tools = developer_tools_wanted();
    settings.context_menu = main_window_menu(settings.developer_tools);
    // A page that does not answer a close request by then is hung (a busy
    // or stopped web process); the window closes anyway.
    settings.close_unanswered_after = std::chrono::seconds(5);
    settings.one_save_dialog_at_a_time = true;
    settings.temporary_prefix = "kestrum-";
    // In the cache folder the program chose for WebKit; when it found none
    // fit, a temporary store, never the user's folder it refused.
    const auto& storage = app.config().web_storage;
    if (storage && storage->cache_dir)
        settings.content_filter_dir = (std::filesystem::path(*storage->cache_dir) / "request-filter").string();
    else if (auto user_cache_dir = app.paths().app_cache_dir();
             !storage && user_cache_dir && window::is_utf8_path(*user_cache_dir))
        settings.content_filter_dir = (*user_cache_dir / "request-filter").string();
    settings.download_notice_for = std::chrono::seconds(6);
    // Decoded off the UI thread and held whole until written.
    settings.data_download_limit = 64 * 1024 * 1024;
    // A workbench that has not begun to send its page by then is stuck; a
    // cold engine announces only once it can serve, so this is ample.
    settings.page_answer_wait = std::chrono::seconds(20);
    settings.request_filter_rules = request_filter_rules(app.config().asset_scheme);

    return settings;
}

std::optional<std::string> open_main_window(const window::AppHandle& app)
{
    auto created = app.create_window(main_window_settings(app));
    if (auto* error = std::get_if<std::string>(&created))
        return *error;
    return std::nullopt;
}

} // namespace kestrum_desktop
