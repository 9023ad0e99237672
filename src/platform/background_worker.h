#pragma once

// The one pattern for work kept off the UI thread: a named thread that runs
// jobs in turn, in the order they were given, and hands each job's answer
// back to the thread that owns the worker. The thread starts with the first
// job. Stopping the worker (or dropping it) drops the jobs that have not
// begun, asks the one under way to stop through its stop token, waits for it
// to end, and drops every answer not yet run.

#include "platform/thread_name.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform {

class BackgroundWorker {
public:
    using Job = std::function<void(std::stop_token)>;
    // Runs a function later on the owner's thread (the UI thread's queue);
    // callable from any thread.
    using PostBack = std::function<void(std::function<void()>)>;

    explicit BackgroundWorker(ThreadName name, PostBack post_back = {})
        : name_(name)
        , post_back_(std::move(post_back))
    {
    }
    ~BackgroundWorker() { stop(); }
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Queues `job`; false (and the job dropped) when stopped, or when no
    // thread could be started.
    bool post(Job job);
    // From a job: runs `answer` on the owner's thread, unless the worker has
    // stopped or gone by then. Without a post-back there is no one to answer.
    void answer(std::function<void()> answer);
    // On the owner's thread, once answers are in use: the check that drops
    // them runs there.
    void stop();

private:
    void run(std::stop_token stop) noexcept;

    const ThreadName name_;
    const PostBack post_back_;
    // Gone once stopped; an answer still queued on the owner's thread sees it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    bool stopped_ = false;
    std::jthread thread_;
};

} // namespace platform
