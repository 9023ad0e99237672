#pragma once

// What a process holds, read from /proc: open descriptors, threads, child
// processes (and which of them are zombies) and resident memory. Used to show
// that repeated start-ups leave nothing behind.

#include <sys/types.h>

#include <string>
#include <vector>

namespace reliability {

struct ChildInfo {
    pid_t pid = 0;
    char state = '?';  // R, S, Z, ...
    std::string name;  // the kernel's short command name
    bool is_web_engine() const; // one of WebKit's own helper processes
};

// The children of `parent` that exist now, zombies included.
std::vector<ChildInfo> children_of(pid_t parent);

struct Census {
    int descriptors = 0;           // entries of /proc/<pid>/fd
    std::vector<std::string> descriptor_targets; // what each points at: "pipe:[..]", a path, ...
    int threads = 0;               // entries of /proc/<pid>/task
    // Threads still named like the process: the program's own (std::thread
    // names none), not the toolkit's named workers.
    std::vector<pid_t> unnamed_threads;
    std::vector<ChildInfo> children;
    long resident_kib = 0;         // VmRSS

    int zombies() const;
    // Children other than WebKit's helper processes: the engine servers,
    // their warm-ups, desktop openers.
    std::vector<pid_t> own_children() const;
    // Descriptors other than WebKit's shared-memory buffers, which come and
    // go with painting, and the files its memory monitor keeps open.
    int own_descriptors() const;
    // Unnamed threads that `earlier` did not have.
    int unnamed_threads_since(const Census& earlier) const;
    std::string describe() const;
    // The descriptor targets of `later` that this census does not have, and
    // the other way round: "+pipe:[12] -socket:[34]".
    std::string descriptor_changes(const Census& later) const;
};

// The census of `pid` (this process by default).
Census take_census(pid_t pid = 0);

// VmRSS of `pid` in KiB, or -1 when it cannot be read.
long resident_kib(pid_t pid = 0);

// The /proc state letter of `pid`, or '\0' when it is gone.
char process_state(pid_t pid);

} // namespace reliability
