#pragma once

// The program's last moment when it ends without its exit path: a crash
// signal, an abort (GLib's fatal errors end in one), a lost display. A hook
// runs first, once, so that what the program meant to record is recorded.

namespace platform {

// Must be async-signal-safe: it runs inside a signal handler.
using FatalEndHook = void (*)() noexcept;

// Sets the hook and catches SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGTRAP: the hook runs, then the signal ends the program as it would have.
void on_fatal_end(FatalEndHook hook);

// After the display is opened: the toolkit's handler for a lost display
// connection, which ends the program at once, runs the hook first.
void run_hook_before_lost_display_exit();

} // namespace platform
