#pragma once

// Reading the workbench server's first output line.

#include <string>
#include <variant>

namespace kestrum_desktop {

struct FirstLine {
    std::string line;     // up to and including the first '\n', or all until end of file
    std::string buffered; // bytes read beyond the line
};

struct FirstLineFailure {
    std::string reason; // the system's error text, or the UTF-8 complaint
};

// Reads `fd` through an 8192-byte buffer until the first newline or end of
// file. Waits as long as it takes; a read cut short by a signal is repeated.
// The line must be valid UTF-8.
std::variant<FirstLine, FirstLineFailure> read_first_line(int fd);

} // namespace kestrum_desktop
