#pragma once

// Keeps the workbench server's output pipe from filling up, and follows the
// server to its end.

#include "engine/server_watch.h"
#include "platform/unique_fd.h"

#include <optional>
#include <string>

namespace kestrum_desktop {

// Reads `fd` to end of file on a detached thread and discards everything,
// `buffered` (bytes already read from it) included. Memory stays flat however
// much the server writes. With a `watch`, the thread also notices the
// server's own end while its output is still open (someone else may hold
// the pipe), and then follows the server to its end (server_watch.h).
// Gives 0, or the error number when the thread could not be started (the
// pipe is then closed).
int start_output_drain(platform::UniqueFd fd, std::string buffered, std::optional<ServerWatch> watch = std::nullopt);

// The drain itself: reads `fd` to end of file, or to an error, through a
// fixed buffer.
void drain_to_end(int fd);

// Reads `fd` until its end, an error, or until `exit_fd` (when not -1)
// becomes readable. True when the output ended, false when `exit_fd` fired
// first.
bool drain_until_end_or_exit(int fd, int exit_fd);

} // namespace kestrum_desktop
