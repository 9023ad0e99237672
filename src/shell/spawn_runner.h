#pragma once

#include "platform/gtk/application.h"

namespace kestrum_desktop {

// Starts a start-up runner on a new detached thread and returns at once.
// Stops the program with "failed to spawn thread" when no thread can start.
void spawn_runner(platform::AppHandle app);

} // namespace kestrum_desktop
