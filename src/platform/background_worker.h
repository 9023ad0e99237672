#pragma once

// One thread that runs jobs in turn, in the order they were given, away from
// the thread that gives them. It starts with the first job. Stopping it (or
// dropping it) drops the jobs that have not begun, asks the one under way to
// stop through its stop token, and waits for it to end.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform {

class BackgroundWorker {
public:
    using Job = std::function<void(std::stop_token)>;

    BackgroundWorker() = default;
    ~BackgroundWorker() { stop(); }
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Queues `job`; false (and the job dropped) when stopped, or when no
    // thread could be started.
    bool post(Job job);
    void stop();

private:
    void run(std::stop_token stop) noexcept;

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    bool stopped_ = false;
    std::jthread thread_;
};

} // namespace platform
