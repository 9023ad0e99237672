#pragma once

#include "engine/startup_sequence.h"
#include "log/diagnostic_log.h"
#include "platform/locked.h"
#include "shell/page_recovery.h"
#include "url/url.h"
#include "splash/splash_state.h"

#include <atomic>
#include <functional>
#include <optional>

namespace kestrum_desktop {

// The program's one state record, kept by the window shell as managed state
// from before the event loop until the process ends.
struct Shell {
    // How to run the engine; present once a start-up run has located it. The
    // diagnostic log counts as open exactly while this is present.
    LaunchSlot launch;
    // The diagnostic log: open exactly while `launch` holds a record.
    DiagnosticLog log { [this] { return log_path(); } };
    // The running workbench server, stopped at exit.
    ServerSlot engine_process;
    // A server still on its way to announcing its address, stopped at exit too.
    StartingSlot starting_server;
    // What the splash page shows now.
    platform::Locked<SplashState> splash;
    // The page in the main window has asked for the splash state (or
    // finished loading) since it committed. Until then a pushed state is not
    // sent: the page's own request gets the latest one, and a script sent in
    // front of it would only queue ahead of the splash's first frame.
    std::atomic<bool> splash_listening { false };
    // A start-up run is in progress.
    std::atomic<bool> starting { false };
    // The recent unexpected ends of the main window's page process; "retry"
    // clears them.
    platform::Locked<PageProcessEnds> page_process_ends;
    // UI thread: the workbench page the program last sent the main window
    // to, so that a page process that ends before that page has committed
    // can send it there again.
    std::optional<url::Url> workbench_sent;
    // UI thread: what waits until the workbench page has finished loading
    // (a due warm-up), run once by the first load of a page not our own.
    std::function<void()> once_workbench_shown;
    // The exit event has come: a server that ends now is being stopped, not lost.
    std::atomic<bool> exiting { false };

    // What a start-up run reads and fills in.
    StartupSlots startup_slots();

private:
    std::optional<std::filesystem::path> log_path();
};

} // namespace kestrum_desktop
