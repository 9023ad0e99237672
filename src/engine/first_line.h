#pragma once

// Reading the workbench server's first output line.

#include <cstddef>
#include <string>
#include <variant>

namespace kestrum_desktop {

// No more than this is ever read in search of the first line end, so a
// server that never ends its line cannot make the shell grow.
inline constexpr std::size_t first_line_limit = 64 * 1024;

struct FirstLine {
    std::string line;     // up to and including the first '\n', or all until end of file
    std::string buffered; // bytes read beyond the line
};

// The first `first_line_limit` bytes held no line end.
struct FirstLineUnended {
    std::string head; // those bytes
};

struct FirstLineFailure {
    std::string reason; // the system's error text, or the UTF-8 complaint
};

// Reads `fd` through an 8192-byte buffer until the first newline or end of
// file, and never more than `limit` bytes. Waits as long as it takes; a read
// cut short by a signal is repeated. What was read of the line must be valid
// UTF-8 (a character cut by the limit excepted).
std::variant<FirstLine, FirstLineUnended, FirstLineFailure> read_first_line(int fd, std::size_t limit = first_line_limit);

} // namespace kestrum_desktop
