#pragma once

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace kestrum_desktop {

// The running workbench server. Dropping it closes its input, which the
// server takes as the signal to end; the child itself is then reaped in the
// background.
struct EngineProcess {
    platform::ChildProcess child;
    platform::UniqueFd stdin_writer;
};

} // namespace kestrum_desktop
