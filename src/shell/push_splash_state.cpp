#include "shell/push_splash_state.h"

#include "shell/main_window.h"
#include "shell/shell.h"
#include "splash/splash_state.h"

#include <utility>

namespace kestrum_desktop {

void push_splash_state(const window::AppHandle& app, SplashState state)
{
    const bool is_card = state.kind == "error";
    std::string script;
    {
        // Numbered under the lock that stores it, so a later store always
        // carries a larger number than the state it replaces.
        auto stored = app.state<Shell>()->splash.lock();
        state.seq = stored->seq + 1;
        script = splash_apply_script(to_wire(state), app.config().asset_scheme);
        std::swap(*stored, state);
    }

    app.post_to_ui([app, is_card, script = std::move(script)] {
        // Checked on the UI thread, where the page's request is answered:
        // a page that has not asked yet gets this state when it does.
        auto* window = app.window(main_window_label);
        // A card stays: a web page still held for the request filter would replace it.
        if (window && is_card)
            window->drop_held_navigation();
        if (!app.state<Shell>()->splash_listening)
            return;
        if (window)
            window->evaluate_script(script);
    });
}

} // namespace kestrum_desktop
