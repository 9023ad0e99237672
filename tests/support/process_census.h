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
    // What this process's malloc holds as handed out (mallinfo2's in-use
    // bytes, mmapped blocks included), in KiB; -1 for another process.
    // Unlike VmRSS it does not move with how many pool threads a busy
    // machine happened to start, their stacks or the pages the allocator
    // keeps after a free.
    long heap_in_use_kib = -1;

    int zombies() const;
    // Children other than WebKit's helper processes: the engine servers,
    // their warm-ups, desktop openers.
    std::vector<pid_t> own_children() const;
    // Descriptors other than WebKit's shared-memory buffers, which come and
    // go with painting, and the files its memory monitor keeps open.
    int own_descriptors() const;
    // Unnamed threads that `earlier` did not have.
    int unnamed_threads_since(const Census& earlier) const;
    // GLib's worker threads, which run the toolkit's and WebKit's
    // background tasks: named "pool-" and the program's name. A busy
    // machine starts more of them at once; each ends by itself once it has
    // been idle for a while. (The long-lived "pool-spawner" is not one.)
    int pool_workers() const;
    // Threads named `name` that `earlier` did not have.
    int threads_named_since(const Census& earlier, const std::string& name) const;
    std::string describe() const;
    // The threads by name, with how many of each: "gmain, pool-spawner, pool×3".
    std::string thread_names() const;
    // The descriptor targets of `later` that this census does not have, and
    // the other way round: "+pipe:[12] -socket:[34]".
    std::string descriptor_changes(const Census& later) const;
};

// The census of `pid` (this process by default).
Census take_census(pid_t pid = 0);

} // namespace test_support
