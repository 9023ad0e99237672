#include "shell/splash_error.h"

#include "log/log.h"
#include "shell/main_window.h"
#include "shell/push_splash_state.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void show_splash_error(const platform::AppHandle& app, const std::string& text)
{
    std::string detail;
    if (auto launch = app.state<Shell>()->launch.copy()) {
        write_log_line(launch->log_path, "error: " + text);
        detail = path_to_text(launch->log_path);
    }
    push_splash_state(app, "error", text, detail);
    if (auto* window = app.window(main_window_label))
        if (auto splash = url::parse(app.asset_url("index.html")))
            window->navigate(*splash);
}

} // namespace kestrum_desktop
