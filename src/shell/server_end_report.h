#pragma once

#include "engine/server_end.h"
#include "window/app/application.h"

#include <cstdint>

namespace kestrum_desktop {

struct Shell;

// Any thread: hands the end of a kept server to the UI thread, which takes
// the window back to the error card when that server was still the running
// one.
void report_server_end(const window::AppHandle& app, const ServerEnd& end);

// Drops the server with `serial` from `shell.engine_process` when it is
// still the one kept there and the program is not exiting, and says so;
// false when a later run has replaced it or the exit event has taken it.
bool let_go_of_ended_server(Shell& shell, std::uint64_t serial);

} // namespace kestrum_desktop
