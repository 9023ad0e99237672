#pragma once

// The three standard streams at program start.

namespace platform {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that the first files, pipes and sockets the program opens never take their
// place and nothing meant for standard error lands in them. Call it first
// thing in main, before anything else can open a descriptor. Gives false
// when a closed one could not be filled.
bool open_closed_standard_streams();

} // namespace platform
