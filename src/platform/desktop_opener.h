#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

// Starts `xdg-open target` and returns at once; the opener is reaped by the
// program's one reaper and a failure to start it is ignored. The target goes
// as the bytes it is.
void open_with_desktop(const std::string& target);

// At exit: waits for the openers still running, at most `patience`, then
// kills the rest, so none outlives the program. Gives how many were killed.
std::size_t end_desktop_openers(std::chrono::milliseconds patience);

} // namespace platform
