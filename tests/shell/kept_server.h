#pragma once

// A stand-in workbench server, kept in the state record the way a
// successful start-up keeps one.

#include "shell/shell.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace shell_test {

// Starts `script` under /bin/sh with a held input pipe, keeps it in `shell`
// under `serial`, and gives its pid (-1 when it could not start).
pid_t keep_server(kestrum_desktop::Shell& shell, const std::string& script, std::uint64_t serial = 0);

} // namespace shell_test
