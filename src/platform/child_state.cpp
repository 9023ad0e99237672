#include "platform/child_state.h"

#include "platform/child_reaper.h"
#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace platform::detail {

namespace {

    using Clock = std::chrono::steady_clock;

    // Without a pidfd the end is noticed by polling at this pace.
    constexpr std::chrono::milliseconds poll_step { 20 };

    // Waits until `fd` is readable or `until` passes; a signal does not cut the wait short.
    void wait_readable(int fd, std::optional<Clock::time_point> until)
    {
        for (;;) {
            int timeout_ms = -1;
            if (until) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
                if (left.count() <= 0)
                    return;
                timeout_ms = static_cast<int>(left.count());
            }
            pollfd entry { fd, POLLIN, 0 };
            int ready = ::poll(&entry, 1, timeout_ms);
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return;
            if (ready == 0 && until)
                return;
        }
    }

} // namespace

ChildState::~ChildState()
{
    if (try_wait() || reaped_)
        return;
    // Nobody else holds the record any more: the program's one reaper takes
    // the child over, so it never stays a zombie and nobody waits here.
    try {
        release_child(adopt_child(pid, std::move(exit_fd), kill_signal));
    } catch (...) {
        // Without room for it the child stays a zombie until this process
        // ends; that costs a process-table slot, never correctness.
    }
}

void ChildState::record_exit(pid_t result, int status)
{
    if (result == pid) {
        reaped_ = true;
        status_ = status;
    } else if (result < 0 && errno == ECHILD) {
        // Someone else reaped it: the pid may already belong to another
        // process, so it is never signalled or waited for again.
        reaped_ = true;
    }
}

std::optional<int> ChildState::try_wait()
{
    std::lock_guard lock(mutex_);
    if (pid <= 0 || reaped_)
        return status_;
    int status = 0;
    pid_t result;
    do
        result = waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    record_exit(result, status);
    return status_;
}

bool ChildState::reaped()
{
    std::lock_guard lock(mutex_);
    return reaped_;
}

void ChildState::kill()
{
    std::lock_guard lock(mutex_);
    if (pid > 0 && !reaped_)
        ::kill(pid, kill_signal);
}

std::optional<int> ChildState::wait_for(std::optional<std::chrono::milliseconds> timeout)
{
    std::optional<Clock::time_point> until;
    if (timeout)
        until = Clock::now() + *timeout;
    for (;;) {
        if (auto status = try_wait())
            return status;
        if (reaped()) // gone, but not through us: no status to give
            return std::nullopt;
        if (until && Clock::now() >= *until)
            return std::nullopt;
        if (exit_fd) {
            wait_readable(exit_fd.get(), until);
        } else {
            auto step = poll_step;
            if (until)
                step = std::min(step, std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()));
            std::this_thread::sleep_for(std::max(step, std::chrono::milliseconds(1)));
        }
    }
}

} // namespace platform::detail

namespace platform {

pid_t ChildWatch::pid() const { return state_ ? state_->pid : -1; }

std::optional<int> ChildWatch::wait_for(std::chrono::milliseconds timeout)
{
    return state_ ? state_->wait_for(timeout) : std::nullopt;
}

std::optional<int> ChildWatch::wait() { return state_ ? state_->wait_for(std::nullopt) : std::nullopt; }

bool ChildWatch::reaped() const { return state_ && state_->reaped(); }

int ChildWatch::exit_fd() const { return state_ ? state_->exit_fd.get() : -1; }

bool ChildWatch::watches(const ChildProcess& child) const { return state_ && state_ == child.state_; }

void ChildWatch::kill()
{
    if (state_)
        state_->kill();
}

pid_t ChildProcess::pid() const { return state_ ? state_->pid : -1; }

bool ChildProcess::reaped() const { return state_ && state_->reaped(); }

std::optional<int> ChildProcess::try_wait() { return state_ ? state_->try_wait() : std::nullopt; }

std::optional<int> ChildProcess::wait() { return state_ ? state_->wait_for(std::nullopt) : std::nullopt; }

void ChildProcess::kill()
{
    if (state_)
        state_->kill();
}

} // namespace platform
