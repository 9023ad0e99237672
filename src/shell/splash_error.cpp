/*
 * Turns a failure into the splash page's error card.
 */
#include "shell/splash_error.h"

#include "log/log.h"
#include "shell/main_window.h"
#include "shell/push_splash_state.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void show_splash_error(const window::AppHandle& app, ErrorCard card, const std::string& text)
{
    auto& log = app.state<Shell>()->log;
    std::string detail;
    // With no log open, nothing is written and the card's detail stays empty.
    if (auto log_path = log.path()) {
        log.write("error: " + text);
        detail = path_to_text(*log_path);
    }
    // Stored before the navigation, so the splash page finds this error when it asks.
    push_splash_state(app, { "error", text, detail, card });
    if (auto* window = app.window(main_window_label))
        if (auto splash = url::parse(app.asset_url("index.html")))
            window->navigate(*splash);
}

} // namespace kestrum_desktop
