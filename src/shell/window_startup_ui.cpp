/*
 * Turns the start-up sequence's requests into changes to the main window. A state is handed to the
 * shared push function, which does its own locking and posting; a navigation is posted from here,
 * because the window and the shell fields it sets belong to the UI thread.
 */
#include "shell/window_startup_ui.h"

#include "shell/main_window.h"
#include "shell/push_splash_state.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void WindowStartupUi::push_splash_state(const std::string& kind, const std::string& text, const std::string& detail)
{
    // Qualified, since the bare name would find this method instead of the free function.
    kestrum_desktop::push_splash_state(app_, { kind, text, detail, kind == "error" ? ErrorCard::startup : ErrorCard::none });
}

void WindowStartupUi::navigate(const url::Url& address, std::function<void()> once_shown)
{
    // Mutable, so that the captured callback can be moved out. With no main window it is dropped
    // without being run.
    app_.post_to_ui([app = app_, address, once_shown = std::move(once_shown)]() mutable {
        if (auto* window = app.window(main_window_label)) {
            auto shell = app.state<Shell>();
            shell->workbench_sent = address;
            // Set with the navigation, so no load of it can finish first.
            shell->once_workbench_shown = std::move(once_shown);
            window->navigate(address);
        }
    });
}

} // namespace kestrum_desktop
