#pragma once

namespace kestrum_desktop {

// Builds the application and runs it until the main window closes; ends the
// process.
[[noreturn]] void run_application();

} // namespace kestrum_desktop
