#include "shell/window_startup_ui.h"

#include "shell/main_window.h"
#include "shell/push_splash_state.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void WindowStartupUi::push_splash_state(const std::string& kind, const std::string& text, const std::string& detail)
{
    kestrum_desktop::push_splash_state(app_, { kind, text, detail, kind == "error" ? ErrorCard::startup : ErrorCard::none });
}

void WindowStartupUi::navigate(const url::Url& address)
{
    app_.post_to_ui([app = app_, address] {
        if (auto* window = app.window(main_window_label)) {
            app.state<Shell>()->workbench_sent = address;
            window->navigate(address);
        }
    });
}

} // namespace kestrum_desktop
