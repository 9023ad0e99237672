#pragma once

// The one waiter for children nobody holds any more. A program may let go of
// many children (a desktop opener per click); each is watched here by a single
// thread for the whole program, never by a thread of its own, and reaped as
// soon as it ends.

#include "platform/process.h"

#include <chrono>
#include <cstddef>

namespace platform {

// Which children the program ends at exit: those let go of as `EndAtExit`
// are waited for by end_released_children() and killed if they still run.
enum class Release { RunOn, EndAtExit };

// Takes over `child`: it is reaped when it ends, by the reaper's one thread.
// A child that has already been reaped is simply dropped.
void release_child(ChildProcess child, Release kind = Release::RunOn);

// Takes over `child`, whose input has been closed (its sign to end): it gets
// `grace` to end by itself, then it is killed (a kept tree whole); it is
// ended at exit like an `EndAtExit` child too.
void stop_child(ChildProcess child, std::chrono::milliseconds grace);

// Waits until every child released as `EndAtExit` has ended, at most
// `patience`; then kills those that still run and reaps them. Gives how many
// had to be killed.
std::size_t end_released_children(std::chrono::milliseconds patience);

// The children released and not yet reaped.
std::size_t released_children_running();

} // namespace platform
