#include "platform/child_reaper.h"

#include "platform/thread_name.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

    using Clock = std::chrono::steady_clock;

    // Children without a pidfd are looked at this often.
    constexpr int poll_step_ms = 100;

    struct Released {
        ChildProcess child;
        Release kind;
        std::optional<Clock::time_point> kill_at; // for a child being stopped
    };

    class Reaper {
    public:
        void take(ChildProcess child, Release kind, std::optional<Clock::time_point> kill_at = std::nullopt)
        {
            if (child.pid() <= 0 || child.try_wait() || child.reaped())
                return;
            std::lock_guard lock(mutex_);
            // Ended ones go here too, so that even without the thread none
            // stays a zombie for long.
            children_.remove_if(has_ended);
            children_.push_back(Released { std::move(child), kind, kill_at });
            start_thread();
            wake();
        }

        std::size_t running()
        {
            std::lock_guard lock(mutex_);
            return children_.size();
        }

        std::size_t end_at_exit(std::chrono::milliseconds patience)
        {
            auto until = Clock::now() + patience;
            std::vector<ChildWatch> waited;
            {
                std::lock_guard lock(mutex_);
                for (auto& released : children_)
                    if (released.kind == Release::EndAtExit)
                        waited.push_back(released.child.watch());
            }
            std::size_t killed = 0;
            for (auto& watch : waited) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                if (watch.wait_for(std::max(left, std::chrono::milliseconds(0))) || watch.reaped())
                    continue;
                kill(watch);
                ++killed;
                watch.wait();
            }
            sweep();
            return killed;
        }

    private:
        void kill(const ChildWatch& watch)
        {
            std::lock_guard lock(mutex_);
            for (auto& released : children_)
                if (watch.watches(released.child))
                    released.child.kill();
        }

        // Reaps `released` if it has ended.
        static bool has_ended(Released& released) { return released.child.try_wait() || released.child.reaped(); }

        // Drops every child that has ended, reaping it, and kills those
        // whose time to stop has come. Gives how long until the next such
        // time, if any.
        std::optional<std::chrono::milliseconds> sweep()
        {
            std::lock_guard lock(mutex_);
            children_.remove_if(has_ended);
            const auto now = Clock::now();
            std::optional<std::chrono::milliseconds> next;
            for (auto& released : children_) {
                if (!released.kill_at)
                    continue;
                if (*released.kill_at <= now) {
                    released.child.kill();
                    released.kill_at.reset();
                    continue;
                }
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*released.kill_at - now);
                next = next ? std::min(*next, left) : left;
            }
            return next;
        }

        void wake()
        {
            if (wake_fd_)
                (void)!::eventfd_write(wake_fd_.get(), 1);
        }

        // Started with the first child; runs for the rest of the program.
        void start_thread()
        {
            if (started_)
                return;
            wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            try {
                std::thread([this]() noexcept { watch_loop(); }).detach();
                started_ = true;
            } catch (...) {
                // Without the thread, ended children are reaped at the next
                // release or at exit; until then they stay zombies.
            }
        }

        void watch_loop() noexcept
        {
            name_this_thread("child reaper");
            std::optional<std::chrono::milliseconds> next_kill;
            for (;;) {
                std::vector<pollfd> fds;
                bool polling = false;
                {
                    std::lock_guard lock(mutex_);
                    fds.push_back(pollfd { wake_fd_.get(), POLLIN, 0 });
                    for (auto& released : children_) {
                        int fd = released.child.watch().exit_fd();
                        if (fd >= 0)
                            fds.push_back(pollfd { fd, POLLIN, 0 });
                        else
                            polling = true;
                    }
                }
                int timeout = polling || !wake_fd_ ? poll_step_ms : -1;
                if (next_kill)
                    timeout = static_cast<int>(timeout < 0 ? next_kill->count() : std::min<long long>(timeout, next_kill->count()));
                int ready = ::poll(fds.data(), fds.size(), timeout);
                if (ready < 0 && errno != EINTR)
                    std::this_thread::sleep_for(std::chrono::milliseconds(poll_step_ms));
                eventfd_t ignored = 0;
                if (wake_fd_)
                    (void)::eventfd_read(wake_fd_.get(), &ignored);
                // A pidfd stays open while its child is listed, so the
                // descriptors polled above are still the children's.
                next_kill = sweep();
            }
        }

        std::mutex mutex_;
        std::list<Released> children_;
        UniqueFd wake_fd_;
        bool started_ = false;
    };

    // Lives as long as the process: its thread may run until the very end.
    Reaper& reaper()
    {
        static Reaper* the_reaper = new Reaper();
        return *the_reaper;
    }

} // namespace

void release_child(ChildProcess child, Release kind) { reaper().take(std::move(child), kind); }

void stop_child(ChildProcess child, std::chrono::milliseconds grace)
{
    reaper().take(std::move(child), Release::EndAtExit, std::chrono::steady_clock::now() + grace);
}

std::size_t end_released_children(std::chrono::milliseconds patience) { return reaper().end_at_exit(patience); }

std::size_t released_children_running() { return reaper().running(); }

} // namespace platform
