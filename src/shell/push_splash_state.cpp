#include "shell/push_splash_state.h"

#include "shell/main_window.h"
#include "shell/shell.h"
#include "splash/splash_state.h"

namespace kestrum_desktop {

void push_splash_state(const platform::AppHandle& app, SplashState state)
{
    std::string script = splash_apply_script(to_wire(state));
    app.state<Shell>()->splash.replace(std::move(state));

    app.post_to_ui([app, script = std::move(script)] {
        // Checked on the UI thread, where the page's request is answered:
        // a page that has not asked yet gets this state when it does.
        if (!app.state<Shell>()->splash_listening)
            return;
        if (auto* window = app.window(main_window_label))
            window->evaluate_script(script);
    });
}

} // namespace kestrum_desktop
