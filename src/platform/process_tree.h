#pragma once

// Starting a child as a tree under its keeper (TreeKeeping in process.h).

#include "platform/process.h"

#include <sys/types.h>

#include <string>
#include <variant>

namespace platform::detail {

// Everything the keeper and the child need, prepared before the fork: after
// it, a copy of a threaded program may only make async-signal-safe calls.
struct TreeStart {
    const char* path = nullptr; // the program, already found on PATH
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int streams[3] = { -1, -1, -1 }; // the child's standard streams; -1: inherited
    const Leftover* leftover = nullptr;
    long grace_ms = 5000;
};

// The keeper's pid once the child runs, or the error number of its start.
struct TreeStarted {
    pid_t keeper = -1;
    int error = 0;
};
TreeStarted start_tree(const TreeStart& start);

// `program` as execvp would find it on this program's PATH: itself when it
// holds a '/'; the error number when it cannot be found.
std::variant<std::string, int> find_program(const std::string& program);

} // namespace platform::detail
