#pragma once

// What /proc tells about processes: their state, parent and name, their
// children, their memory. A pid of 0 means this process.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One line of /proc/<pid>/stat, the parts tests look at.
struct ProcessStat {
    pid_t pid = 0;
    std::string name;  // the kernel's short command name
    char state = '?';  // R, S, Z, ...
    pid_t parent = 0;
    unsigned long long started = 0; // when it started, in clock ticks since boot
};

// The stat of `pid`, or nothing when there is no such process.
std::optional<ProcessStat> read_process_stat(pid_t pid);

// The state letter of `pid`, or '\0' when it is gone.
char process_state(pid_t pid);
// Exists and is not a zombie.
bool process_running(pid_t pid);
// Gone, or a zombie not yet reaped.
bool process_ended(pid_t pid);

// The processes whose parent is `parent`, zombies included.
std::vector<ProcessStat> children_of(pid_t parent = 0);
// The processes below `ancestor` at any depth, zombies included.
std::vector<ProcessStat> descendants_of(pid_t ancestor = 0);
// The running WebKit page processes below `ancestor`: its children, or,
// with the page sandbox, further down below bubblewrap.
std::vector<pid_t> page_processes_of(pid_t ancestor = 0);
bool has_zombie_children(pid_t parent = 0);
// True once `pid` is no longer a child of this process, running or zombie.
bool child_gone(pid_t pid);

// VmRSS of `pid` in KiB, or -1 when it cannot be read.
long resident_kib(pid_t pid = 0);
// VmHWM, the peak resident memory since start or the last reset, in KiB.
long peak_resident_kib(pid_t pid = 0);
// Starts a new peak measurement for this process where the kernel allows it;
// otherwise the peak so far stays the baseline, which only makes a check
// against it stricter.
void reset_peak_resident();

// "/proc/<pid>", with this process's own pid for 0.
std::string proc_dir(pid_t pid);

} // namespace test_support
