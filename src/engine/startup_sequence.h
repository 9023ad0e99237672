#pragma once

#include "engine/engine_launch.h"
#include "engine/startup_ui.h"
#include "platform/path_service.h"

#include <optional>
#include <string>

namespace kestrum_desktop {

struct Shell;

// Success, or the exact message for the error card and the launch record
// of the run when it had one.
struct RunOutcome {
    bool ok = false;
    std::string message;
    std::optional<EngineLaunch> launch;

    static RunOutcome success() { return { true, {}, std::nullopt }; }
    static RunOutcome failure(std::string message, std::optional<EngineLaunch> launch = std::nullopt)
    {
        return { false, std::move(message), std::move(launch) };
    }
};

// Takes the window from the splash page to the running workbench: locates
// the engine (once per process), starts the workbench server, checks its
// event line, keeps the server in `shell` and navigates the main window.
// Blocks the calling thread; never call it on the UI thread.
RunOutcome run_startup_sequence(Shell& shell, StartupUi& ui, const platform::PathService& paths);

} // namespace kestrum_desktop
