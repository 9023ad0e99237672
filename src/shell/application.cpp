#include "shell/application.h"

#include "engine/warm_up.h"
#include "log/log_writer.h"
#include "platform/diagnostics.h"
#include "platform/fatal_end.h"
#include "window/app/web_folders.h"
#include "shell/app_config.h"
#include "shell/identity.h"
#include "shell/main_window.h"
#include "shell/page_sandbox_check.h"
#include "shell/shell.h"
#include "shell/spawn_runner.h"
#include "shell/stop_engine.h"
#include "shell/splash_commands.h"

#include <cstdlib>

namespace kestrum_desktop {

namespace {

std::optional<std::string> set_up(window::AppHandle app)
{
    // The engine starts first: building the window and launching its page
    // process hold this thread for a few hundred milliseconds, which the
    // engine's own start-up can use. What the runner sends the window is
    // posted to this thread, so it arrives once the window exists.
    if (!spawn_runner(app)) {
        // Before any start-up run: the log is not open, the line goes to
        // standard error.
        app.state<Shell>()->log.report("failed to spawn thread");
        std::abort();
    }
    return open_main_window(app);
}

void on_run_event(window::AppHandle app, window::RunEvent event)
{
    if (event != window::RunEvent::Exit)
        return;
    auto shell = app.state<Shell>();
    shell->exiting = true;
    // The desktop openers run on: closing waits for none of them.
    // A warm-up has nothing to finish: it is killed at once, and its
    // missing marker brings it back at the next start.
    stop_warm_ups();
    stop_engine(*shell);
    shell->log.finish();
}

// The bottom layer's reports (what goes wrong inside a callback, the
// window's own failures) go through the log like every other line.
void report_to_log(const std::shared_ptr<Shell>& shell)
{
    platform::set_diagnostic_sink([shell](std::string_view message) { shell->log.report(message); });
}

} // namespace

void run_application()
{
    // WebKit's folders first: the choice sets the process's cache folder,
    // before any thread or the toolkit reads the environment, and the
    // sandbox check needs it.
    const window::WebFolders& folders = window::settle_web_folders(identity::identifier);
    window::settle_toolkit_environment();
    // Its trial of bubblewrap runs while GTK and the context are set up.
    start_page_sandbox_check();
    // A crash, an abort or a lost display still leaves every line handed
    // to the log so far in the file.
    platform::on_fatal_end(&drain_log_for_fatal_end);
    auto shell = std::make_shared<Shell>();
    for (const auto& note : folders.notes)
        shell->log.write_when_open(note);
    report_to_log(shell);
    window::ApplicationBuilder builder;
    builder.manage(shell).invoke_handler(handle_command).setup(set_up);

    window::AppContext context = window::build_context_on_large_stack(app_config());

    auto built = builder.build(std::move(context));
    if (auto* error = std::get_if<std::string>(&built)) {
        shell->log.report("failed to build Kestrum desktop: " + *error);
        std::exit(1);
    }
    shell->log.write_when_open(page_sandbox_verdict().log_line());
    std::get<window::Application>(built).run(on_run_event);
}

} // namespace kestrum_desktop
