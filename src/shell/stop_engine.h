#pragma once

#include <chrono>

namespace kestrum_desktop {

struct Shell;

// Ends the workbench servers of `shell`: the kept one and one still starting
// (not yet announced). Closes their input, waits on the processes themselves
// for their end, and sends SIGKILL to any still running at `deadline`.
// Returns at once when there are none.
void stop_engine(Shell& shell, std::chrono::milliseconds deadline = std::chrono::seconds(5));

} // namespace kestrum_desktop
