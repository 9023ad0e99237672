#include "shell/startup_runner.h"

#include "log/bounded_text.h"
#include "log/log.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void run_startup_runner(Shell& shell, const std::function<RunOutcome()>& sequence, const ErrorPush& push_error)
{
    if (shell.starting.exchange(true))
        return;
    RunOutcome outcome;
    try {
        outcome = sequence();
    } catch (...) {
        // A run that fails in an unforeseen way must not keep every later
        // "retry" from running.
        shell.starting.store(false);
        throw;
    }
    // Released before the error is shown, so "retry" on the error card always finds it free.
    shell.starting.store(false);
    // A run the close ended has no error to show: the window is going.
    if (outcome.ok || outcome.ended_by_exit)
        return;

    // The engine's own failure text can be of any length; the error card
    // and the log line get at most this many characters of it.
    constexpr std::size_t shown_characters = 4000;
    const std::string message = cut_to_characters(outcome.message, shown_characters);
    std::string detail;
    // A run with a launch record has opened the log.
    if (outcome.launch) {
        shell.log.write("error: " + message);
        // The runner's own thread: the line is in the file before the card
        // that names the file shows.
        shell.log.wait_written();
        detail = path_to_text(outcome.launch->log_path);
    }
    push_error(message, detail);
}

} // namespace kestrum_desktop
