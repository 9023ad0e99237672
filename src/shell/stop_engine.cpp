#include "shell/stop_engine.h"

#include "shell/shell.h"

#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>

namespace kestrum_desktop {

namespace {

    // Sleeps for `duration`; a sleep cut short by a signal goes on for the
    // time that was left.
    void sleep_through_signals(std::chrono::milliseconds duration)
    {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
        timespec left {};
        left.tv_sec = static_cast<time_t>(seconds.count());
        left.tv_nsec = static_cast<long>(std::chrono::nanoseconds(duration - seconds).count());
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }

} // namespace

void stop_engine(Shell& shell, std::chrono::milliseconds deadline, std::chrono::milliseconds poll)
{
    // The lock stays held for the whole wait, so nothing can store a new
    // server while this one is being stopped.
    auto kept = shell.engine_process.lock();
    std::optional<EngineProcess> server = std::exchange(*kept, std::nullopt);
    if (!server)
        return;

    // The server watches its input and ends when it closes.
    server->stdin_writer.reset();

    const auto give_up_at = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (std::chrono::steady_clock::now() >= give_up_at) {
            server->child.kill();
            server->child.wait();
            break;
        }
        if (server->child.try_wait())
            break;
        sleep_through_signals(poll);
    }

    // Remaining handles go before the lock does.
    server.reset();
}

} // namespace kestrum_desktop
