#pragma once

#include "window/app/sandbox_trial.h"

namespace window {

// The programs WebKitGTK's sandbox starts. It runs them from the paths fixed
// when it was built, not through PATH, so these are the ones to try.
SandboxTools webkit_sandbox_tools();

} // namespace window
