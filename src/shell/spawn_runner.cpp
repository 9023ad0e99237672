/*
 * Runs one start-up attempt on a detached thread. The thread collects the slots of the shared
 * Shell record, ties a server's end to the UI-thread report, and leaves it to run_startup_runner
 * whether the sequence runs and whether an error reaches the splash.
 */
#include "shell/spawn_runner.h"

#include "engine/startup_sequence.h"
#include "platform/callback_guard.h"
#include "platform/thread_name.h"
#include "shell/push_splash_state.h"
#include "shell/server_end_report.h"
#include "shell/shell.h"
#include "shell/startup_runner.h"
#include "shell/window_startup_ui.h"

#include <system_error>
#include <thread>

namespace kestrum_desktop {

bool spawn_runner(window::AppHandle app)
{
    try {
        std::thread([app]() noexcept {
            platform::name_this_thread("start-up");
            platform::guard_callback("start-up runner", [&] {
                auto shell = app.state<Shell>();
                WindowStartupUi ui(app);
                StartupSlots slots = shell->startup_slots();
                // Captures its own copy of the handle, not the thread's locals, since a server can
                // end long after this run has returned.
                slots.on_server_end = [app](const ServerEnd& end) { report_server_end(app, end); };
                run_startup_runner(
                    *shell, [&] { return run_startup_sequence(slots, ui, app.paths()); },
                    [&](const std::string& text, const std::string& detail) {
                        push_splash_state(app, { "error", text, detail, ErrorCard::startup });
                    });
            });
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

} // namespace kestrum_desktop
