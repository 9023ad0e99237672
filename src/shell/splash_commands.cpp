#include "shell/splash_commands.h"

#include "shell/open_log_folder.h"
#include "shell/page_recovery.h"
#include "shell/push_splash_state.h"
#include "shell/shell.h"
#include "shell/spawn_runner.h"
#include "splash/splash_state.h"

namespace kestrum_desktop {

namespace {

nlohmann::json splash_state(Shell& shell)
{
    // From now on pushed states reach the page; set before the state is
    // read, on the UI thread, so no push falls between the two.
    shell.splash_listening = true;
    shell.log.write("splash connected");
    return nlohmann::json::parse(to_wire(shell.splash.copy()));
}

} // namespace

nlohmann::json handle_command(window::AppHandle app, const std::string& command, const nlohmann::json&)
{
    auto shell = app.state<Shell>();
    if (command == "splash_state")
        return splash_state(*shell);
    if (command == "retry") {
        shell->page_process_ends.lock()->clear();
        // After the page-process card the server may still run: its page is
        // opened again rather than a new server started.
        if (reopen_workbench(app))
            return nullptr;
        // The page already shows "正在重试"; without a runner it goes back to the last state pushed.
        if (!spawn_runner(app)) {
            auto last = shell->splash.copy();
            push_splash_state(app, std::move(last));
        }
        return nullptr;
    }
    if (command == "open_logs") {
        open_log_folder(*shell);
        return nullptr;
    }
    return nullptr;
}

} // namespace kestrum_desktop
