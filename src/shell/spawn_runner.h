#pragma once

#include "window/app/application.h"

namespace kestrum_desktop {

// Starts a start-up runner on a new detached thread and returns at once;
// false when the system refuses the thread.
[[nodiscard]] bool spawn_runner(window::AppHandle app);

} // namespace kestrum_desktop
