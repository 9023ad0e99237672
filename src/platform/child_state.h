#pragma once

// The one record of a started child that its owner and its watches share.

#include "platform/unique_fd.h"

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace platform {
class ChildProcess;
}

namespace platform::detail {

struct ChildState {
    ChildState(pid_t pid_, UniqueFd exit_fd_, int kill_signal_ = SIGKILL)
        : pid(pid_), exit_fd(std::move(exit_fd_)), kill_signal(kill_signal_)
    {
    }
    ChildState(const ChildState&) = delete;
    ChildState& operator=(const ChildState&) = delete;
    // The last holder is gone: a child that still runs goes to a background
    // reaper, which is then its only waiter.
    ~ChildState();

    // Every waitpid and kill of the pid happens under this lock, and none
    // after `reaped`: a pid is only reused once it has been reaped, so the
    // lock keeps each call on this child.
    std::optional<int> try_wait();
    bool reaped();
    void kill();
    // Waits without holding the lock: on the pidfd when there is one, else
    // by polling. `timeout` absent: as long as it takes.
    std::optional<int> wait_for(std::optional<std::chrono::milliseconds> timeout);

    const pid_t pid;
    UniqueFd exit_fd;              // pidfd, readable once the child has ended; -1 without one
    // What kill() sends: SIGKILL, or to a tree's keeper the request to kill the tree.
    const int kill_signal;

private:
    // Takes in the result of waitpid for this child; the lock is held.
    void record_exit(pid_t result, int status);

    std::mutex mutex_;
    bool reaped_ = false;          // waited for, or known gone: never signalled again
    std::optional<int> status_;    // the wait status, once reaped here
};

// A process handle for a child whose last holder has let go of it, so that
// the reaper can take it over.
ChildProcess adopt_child(pid_t pid, UniqueFd exit_fd, int kill_signal);

} // namespace platform::detail
