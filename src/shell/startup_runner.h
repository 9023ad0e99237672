#pragma once

#include "engine/startup_sequence.h"

#include <functional>
#include <string>

namespace kestrum_desktop {

struct Shell;

using ErrorPush = std::function<void(const std::string& text, const std::string& detail)>;

// One start-up run: claims `shell.starting` (or ends at once when another run
// holds it), runs `sequence`, releases the flag, and on failure logs
// "error: <message>" when the run had a launch record and pushes the error.
void run_startup_runner(Shell& shell, const std::function<RunOutcome()>& sequence, const ErrorPush& push_error);

} // namespace kestrum_desktop
