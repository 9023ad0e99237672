#pragma once

#include "platform/process.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

namespace kestrum_desktop {

// The running workbench server. Dropping it closes its input, which the
// server takes as the signal to end; its drain thread then reaps it.
// A server started by a run that has not yet kept it (it has not announced
// its address): the exit can still reach it, to end it like a kept one.
// How long a server whose input has closed gets to end by itself before it
// is killed, with everything it started.
inline constexpr std::chrono::milliseconds server_stop_grace { 5000 };

struct StartingServer {
    platform::ChildWatch watch;
    platform::UniqueFd stdin_writer; // the only copy while it is here
};

struct EngineProcess {
    platform::ChildProcess child;
    platform::UniqueFd stdin_writer;
    // Tells this server from every other of the process: pids are reused,
    // serials never. The drain thread reports the server's end by it.
    std::uint64_t serial = 0;
    std::string address; // the workbench address it announced
    // Ready once its drain thread has logged how it ended.
    std::shared_future<void> end_logged;
};

} // namespace kestrum_desktop
