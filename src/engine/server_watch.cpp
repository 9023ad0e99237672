#include "engine/server_watch.h"

#include "log/log.h"

namespace kestrum_desktop {

bool server_was_kept(const std::shared_future<bool>& kept)
{
    if (!kept.valid())
        return false;
    try {
        return kept.get();
    } catch (const std::future_error&) {
        return false; // the run ended without a verdict
    }
}

namespace {

    // Keeps the promise however the follow ends.
    struct EndLogged {
        std::shared_ptr<std::promise<void>> promise;
        ~EndLogged()
        {
            try {
                if (promise)
                    promise->set_value();
            } catch (const std::future_error&) {
            }
        }
    };

} // namespace

void follow_server_to_its_end(ServerWatch& watch, bool output_ended)
{
    EndLogged logged { watch.end_logged };
    // A server seen to end has ended: no grace needed to reap it.
    std::optional<int> status = watch.child.wait_for(output_ended ? watch.exit_grace : std::chrono::milliseconds(0));
    // Reaped meanwhile by the stop, whose wait shares the status.
    if (!status && watch.child.reaped())
        status = watch.child.wait_for(std::chrono::milliseconds(0));
    const bool kept = server_was_kept(watch.kept);
    if (!status && !watch.child.reaped()) {
        // Not an end: a server may close its output and go on serving. It
        // is left alone, and still reaped the moment it does end.
        if (kept)
            write_log_line(watch.log_path, "workbench closed its output and keeps running");
        status = watch.child.wait();
    }
    if (!kept)
        return;
    write_log_line(watch.log_path, server_end_log_line(status));
    if (watch.on_end)
        watch.on_end(ServerEnd { watch.serial, server_end_message(status) });
}

} // namespace kestrum_desktop
