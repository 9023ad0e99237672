#pragma once

// The program's one check of the page sandbox, made off the UI thread: it
// starts before GTK and the application context are set up, and the window
// shell waits for its verdict only when it makes the web context.

#include "shell/page_sandbox.h"

namespace kestrum_desktop {

// Starts the check from the environment on a thread of its own, unless it
// has started already; returns at once. Any thread.
void start_page_sandbox_check();

// The check's verdict, waiting for it (and starting it if nobody has). Any thread.
PageSandboxVerdict page_sandbox_verdict();

} // namespace kestrum_desktop
