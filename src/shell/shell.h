#pragma once

#include "engine/engine_launch.h"
#include "engine/engine_process.h"
#include "shell/locked.h"
#include "splash/splash_state.h"

#include <atomic>
#include <optional>

namespace kestrum_desktop {

// The program's one state record, kept by the window shell as managed state
// from before the event loop until the process ends.
struct Shell {
    // How to run the engine; present once a start-up run has located it. The
    // diagnostic log counts as open exactly while this is present.
    Locked<std::optional<EngineLaunch>> launch;
    // The running workbench server, stopped at exit.
    Locked<std::optional<EngineProcess>> engine_process;
    // What the splash page shows now.
    Locked<SplashState> splash;
    // A start-up run is in progress.
    std::atomic<bool> starting { false };
};

} // namespace kestrum_desktop
