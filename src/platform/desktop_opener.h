#pragma once

#include <string>

namespace platform {

// Starts `xdg-open target` and returns at once; the opener is reaped in the
// background and a failure to start it is ignored.
void open_with_desktop(const std::string& target);

} // namespace platform
