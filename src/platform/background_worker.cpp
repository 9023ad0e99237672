#include "platform/background_worker.h"

#include "platform/callback_guard.h"

#include <system_error>

namespace platform {

bool BackgroundWorker::post(Job job)
{
    std::lock_guard lock(mutex_);
    if (stopped_)
        return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::jthread([this](std::stop_token stop) noexcept { run(stop); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
}

void BackgroundWorker::answer(std::function<void()> answer)
{
    if (!post_back_)
        return;
    // Called on the worker: only the weak reference is taken here (the
    // thread still runs, so stop() has not yet dropped what it points to);
    // it is checked, and the answer run, on the owner's thread.
    post_back_([alive = std::weak_ptr<bool>(alive_), answer = std::move(answer)] {
        if (!alive.expired())
            answer();
    });
}

void BackgroundWorker::stop()
{
    std::jthread ending;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
        ending = std::move(thread_);
    }
    // Its destruction asks it to stop and waits for it; only then can no
    // job be taking a reference to alive_.
    ending = {};
    alive_.reset();
}

void BackgroundWorker::run(std::stop_token stop) noexcept
{
    name_this_thread(name_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [&] { return !jobs_.empty(); }))
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        guard_callback("background work", [&] { job(stop); });
    }
}

} // namespace platform
