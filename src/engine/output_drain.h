#pragma once

// Keeps the workbench server's output pipe from filling up.

#include "platform/unique_fd.h"

#include <string>

namespace kestrum_desktop {

// Reads `fd` to end of file on a detached thread and discards everything,
// `buffered` (bytes already read from it) included. Memory stays flat however
// much the server writes. Gives 0, or the error number when the thread could
// not be started (the pipe is then closed).
int start_output_drain(platform::UniqueFd fd, std::string buffered);

// The drain itself: reads `fd` to end of file, or to an error, through a
// fixed buffer.
void drain_to_end(int fd);

} // namespace kestrum_desktop
