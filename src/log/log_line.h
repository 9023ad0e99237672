#pragma once

#include <string>
#include <string_view>

namespace kestrum_desktop {

// "[desktop <unix seconds>] <message>\n": one line of the log as written.
std::string format_log_line(std::string_view message);

// What comes before the seconds, and between them and the message.
inline constexpr std::string_view log_line_head = "[desktop ";
inline constexpr std::string_view log_line_separator = "] ";

} // namespace kestrum_desktop
