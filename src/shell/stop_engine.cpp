#include "shell/stop_engine.h"

#include "shell/shell.h"

#include <optional>
#include <utility>
#include <vector>

namespace kestrum_desktop {

void stop_engine(Shell& shell, std::chrono::milliseconds deadline)
{
    // Both locks stay held for the whole wait, so no run can keep a server
    // while these are being stopped; the starting one's comes first, as in
    // a run.
    auto starting_slot = shell.starting_server.lock();
    auto kept_slot = shell.engine_process.lock();
    std::optional<StartingServer> starting = std::exchange(*starting_slot, std::nullopt);
    std::optional<EngineProcess> kept = std::exchange(*kept_slot, std::nullopt);

    std::vector<platform::ChildWatch> servers;
    if (starting) {
        // The server watches its input and ends when it closes.
        starting->stdin_writer.reset();
        servers.push_back(starting->watch);
    }
    if (kept) {
        kept->stdin_writer.reset();
        servers.push_back(kept->child.watch());
    }

    // One grace period for all; each wait sleeps on the process's own end.
    const auto give_up_at = std::chrono::steady_clock::now() + deadline;
    for (auto& server : servers) {
        // Rounded up: a wait cut to the whole millisecond below would kill
        // a server just before its grace period is over.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up_at - std::chrono::steady_clock::now());
        if (server.wait_for(std::max(left, std::chrono::milliseconds(0))) || server.reaped())
            continue;
        server.kill();
        server.wait();
    }

    // The kept server's drain thread logs how it ended; the program must
    // not end before that line is written. It follows the reap at once.
    if (kept && kept->end_logged.valid())
        (void)kept->end_logged.wait_for(std::chrono::seconds(2));

    // Remaining handles go before the locks do.
    kept.reset();
    starting.reset();
}

} // namespace kestrum_desktop
