#pragma once

#include "engine/engine_launch.h"
#include "engine/engine_process.h"
#include "engine/server_end.h"
#include "engine/startup_ui.h"
#include "platform/locked.h"
#include "platform/path_service.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrum_desktop {

// The cached launch record: the log counts as open exactly while it holds one.
using LaunchSlot = platform::Locked<std::optional<EngineLaunch>>;
// The running workbench server, kept until exit or until a later run replaces it.
using ServerSlot = platform::Locked<std::optional<EngineProcess>>;
// The server a run has started and not yet kept or given up. Lock it before
// `ServerSlot` when both are needed.
using StartingSlot = platform::Locked<std::optional<StartingServer>>;

// What a start-up run reads and fills in, owned by the caller.
struct StartupSlots {
    LaunchSlot& launch;
    ServerSlot& engine_process;
    StartingSlot& starting_server;
    std::string_view version; // the application's version: the log's start line, the warm-up marker
    // Told, on the server's drain thread, when a server that a run kept has
    // ended; whether it is still the one in `engine_process` is for the
    // handler to check, by its serial.
    ServerEndHandler on_server_end = {};
};

// Success, or the exact message for the error card and the launch record
// of the run when it had one; or a run the program's exit ended, which has
// nothing to say: its server was stopped for the close, not by a fault.
struct RunOutcome {
    bool ok = false;
    std::string message;
    std::optional<EngineLaunch> launch;
    bool ended_by_exit = false;

    static RunOutcome success() { return { true, {}, std::nullopt }; }
    static RunOutcome failure(std::string message, std::optional<EngineLaunch> launch = std::nullopt)
    {
        return { false, std::move(message), std::move(launch) };
    }
    static RunOutcome exit_ended(std::optional<EngineLaunch> launch)
    {
        return { false, {}, std::move(launch), true };
    }
};

// Takes the window from the splash page to the running workbench: locates
// the engine (once per process), starts the workbench server, checks its
// event line, keeps the server in `slots` and navigates the main window.
// Blocks the calling thread; never call it on the UI thread.
RunOutcome run_startup_sequence(const StartupSlots& slots, StartupUi& ui, const platform::PathService& paths);

} // namespace kestrum_desktop
