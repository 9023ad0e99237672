#pragma once

// Following a workbench server to its end from its drain thread: once its
// output has ended (or the server itself has), wait for it, reap it, log how
// it ended and tell the shell, if the run kept it.

#include "engine/server_end.h"
#include "platform/process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>

namespace kestrum_desktop {

// A server whose output has ended gets this long to exit before it counts
// as one that closed its output and keeps running.
inline constexpr std::chrono::milliseconds server_exit_grace { 3000 };

struct ServerWatch {
    platform::ChildWatch child;
    // true once the run has stored the server; false, or a broken promise,
    // when the run gave it up (its failure is reported by the run).
    std::shared_future<bool> kept;
    std::filesystem::path log_path;
    std::uint64_t serial = 0;
    ServerEndHandler on_end;
    std::chrono::milliseconds exit_grace = server_exit_grace;
    // Kept when the line of the server's end has been written (or was not
    // due), so that the exit can wait for it.
    std::shared_ptr<std::promise<void>> end_logged = std::make_shared<std::promise<void>>();
};

// Waits for the run's verdict on the server; a run that ended without one
// gave it up.
bool server_was_kept(const std::shared_future<bool>& kept);

// The rest of the server's life once its output has ended
// (`output_ended`) or the server was seen to end: waits up to the grace for
// it to exit, else logs "workbench closed its output and keeps running" and
// waits on; reaps it; then, for a kept server, logs how it ended and calls
// `on_end`. Blocks until the server has ended.
void follow_server_to_its_end(ServerWatch& watch, bool output_ended);

} // namespace kestrum_desktop
