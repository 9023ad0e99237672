#pragma once

#include <chrono>

namespace kestrum_desktop {

struct Shell;

// Ends the workbench server kept in `shell`: closes its input, checks at once
// and then every `poll` whether it has ended, and sends SIGKILL at `deadline`.
// Does nothing when no server is kept.
void stop_engine(Shell& shell,
    std::chrono::milliseconds deadline = std::chrono::seconds(5),
    std::chrono::milliseconds poll = std::chrono::milliseconds(100));

} // namespace kestrum_desktop
