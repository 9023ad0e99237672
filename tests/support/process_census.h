#pragma once

// What a process holds, read from /proc: open descriptors, threads, child
// processes (and which of them are zombies) and resident memory. Two
// censuses taken apart show what a stretch of work left behind.

#include "proc_reading.h"

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

// One of WebKit's own helper processes (web, network, ...), or the
// bubblewrap that runs one in the page sandbox.
bool is_web_engine_helper(const ProcessStat& process);

struct Census {
    int descriptors = 0;           // entries of /proc/<pid>/fd
    std::vector<std::string> descriptor_targets; // what each points at: "pipe:[..]", a path, ...
    int threads = 0;               // entries of /proc/<pid>/task
    // Threads still named like the process: none of the program's own, which
    // name themselves, nor of the toolkit's named workers.
    std::vector<pid_t> unnamed_threads;
    // Every thread with the name /proc shows for it, by thread id.
    std::vector<std::pair<pid_t, std::string>> named_threads;
    std::vector<ProcessStat> children;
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
    // Threads named `name` that `earlier` did not have.
    int threads_named_since(const Census& earlier, const std::string& name) const;
    std::string describe() const;
    // The descriptor targets of `later` that this census does not have, and
    // the other way round: "+pipe:[12] -socket:[34]".
    std::string descriptor_changes(const Census& later) const;
};

// The census of `pid` (this process by default).
Census take_census(pid_t pid = 0);

} // namespace test_support
