#include "shell/server_end_report.h"

#include "shell/shell.h"
#include "shell/splash_error.h"

#include <utility>

namespace kestrum_desktop {

bool let_go_of_ended_server(Shell& shell, std::uint64_t serial)
{
    if (shell.exiting)
        return false;
    auto kept = shell.engine_process.lock();
    if (!kept->has_value() || (*kept)->serial != serial)
        return false;
    EngineProcess ended = std::move(**kept);
    kept->reset();
    kept.unlock();
    // Its input closes as it goes; the child itself is already reaped.
    return true;
}

void report_server_end(const window::AppHandle& app, const ServerEnd& end)
{
    app.post_to_ui([app, end] {
        auto shell = app.state<Shell>();
        if (!let_go_of_ended_server(*shell, end.serial))
            return;
        // A run under way replaces the server and decides what the window
        // shows: the workbench, or its own error.
        if (shell->starting)
            return;
        show_splash_error(app, ErrorCard::engine_stopped, end.message);
    });
}

} // namespace kestrum_desktop
