#pragma once

#include <string>

namespace platform {

// Starts `xdg-open target` and returns at once; the opener is reaped by the
// program's one reaper, never awaited nor killed (it may outlive the
// program), and a failure to start it is ignored. The target goes as the
// bytes it is.
void open_with_desktop(const std::string& target);

} // namespace platform
