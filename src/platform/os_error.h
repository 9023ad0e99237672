#pragma once

#include <string>

namespace platform {

// Text of an errno value: the system's description, then " (os error N)".
std::string os_error_text(int code);

} // namespace platform
