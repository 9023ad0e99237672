#pragma once

#include <string>
#include <string_view>

namespace kestrum_desktop {

// "[desktop <unix seconds>] <message>\n": one line of the log as written.
std::string format_log_line(std::string_view message);

} // namespace kestrum_desktop
