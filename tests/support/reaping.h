#pragma once

// Taking over the orphans of a program that a test kills.

#include <sys/types.h>

namespace test_support {

// Makes this process the reaper of its orphaned descendants, so that the
// children of a killed program become its children and can be watched and
// reaped. False when the kernel refuses.
bool become_subreaper();

// Reaps `pid` if it has ended; true once it is gone.
bool reap_if_ended(pid_t pid);

} // namespace test_support
