// Work off the caller's thread: the one background worker, its named
// thread, and its answers handed back to the thread that owns it.

#include "platform/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

TEST(BackgroundWorker, RunsJobsInTurnOnOneThreadOfItsOwn)
{
    BackgroundWorker worker("test jobs");
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> done;
    for (int job = 0; job < 5; ++job) {
        ASSERT_TRUE(worker.post([&, job](std::stop_token) {
            std::lock_guard lock(mutex);
            order.push_back(job);
            threads.push_back(std::this_thread::get_id());
            if (job == 4)
                done.set_value();
        }));
    }
    done.get_future().wait();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    for (auto id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// Stopping asks the job under way to stop, waits for it, and drops the rest.
TEST(BackgroundWorker, StoppingEndsTheJobUnderWayAndDropsTheRest)
{
    std::atomic<bool> asked_to_stop = false;
    std::atomic<int> later_jobs = 0;
    std::promise<void> started;
    BackgroundWorker worker("test jobs");
    ASSERT_TRUE(worker.post([&](std::stop_token stop) {
        started.set_value();
        while (!stop.stop_requested())
            std::this_thread::yield();
        asked_to_stop = true;
    }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(worker.post([&](std::stop_token) { ++later_jobs; }));
    started.get_future().wait();
    worker.stop();
    EXPECT_TRUE(asked_to_stop);
    EXPECT_EQ(later_jobs, 0);
    EXPECT_FALSE(worker.post([](std::stop_token) {}));
}

namespace {

// What /proc shows as the calling thread's name.
std::string this_thread_name()
{
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The owner's side of a post-back: functions handed over from any thread,
// run when the owner's thread takes them, as the UI thread's queue does.
class OwnerQueue {
public:
    BackgroundWorker::PostBack post_back()
    {
        return [this](std::function<void()> function) {
            std::lock_guard lock(mutex_);
            queued_.push_back(std::move(function));
            arrived_.notify_one();
        };
    }

    // Waits for `count` functions to be queued, then runs those queued.
    void run_when_queued(std::size_t count)
    {
        std::deque<std::function<void()>> taken;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [&] { return queued_.size() >= count; });
            taken.swap(queued_);
        }
        for (auto& function : taken)
            function();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> queued_;
};

} // namespace

TEST(BackgroundWorker, ItsThreadCarriesItsName)
{
    BackgroundWorker worker("test jobs");
    std::promise<std::string> name;
    ASSERT_TRUE(worker.post([&](std::stop_token) { name.set_value(this_thread_name()); }));
    EXPECT_EQ(name.get_future().get(), "test jobs");
    EXPECT_NE(this_thread_name(), "test jobs");
}

TEST(BackgroundWorker, AnAnswerRunsOnTheOwnersThread)
{
    OwnerQueue owner;
    BackgroundWorker worker("test jobs", owner.post_back());
    std::thread::id worked_on;
    std::optional<std::thread::id> answered_on;
    ASSERT_TRUE(worker.post([&](std::stop_token) {
        worked_on = std::this_thread::get_id();
        worker.answer([&] { answered_on = std::this_thread::get_id(); });
    }));
    owner.run_when_queued(1);
    ASSERT_TRUE(answered_on.has_value());
    EXPECT_EQ(*answered_on, std::this_thread::get_id());
    EXPECT_NE(worked_on, std::this_thread::get_id());
}

// An answer still on its way when the worker stops (its owner going) or is
// dropped is not run: what it would touch may be gone.
TEST(BackgroundWorker, AnAnswerIsDroppedOnceTheWorkerHasStoppedOrGone)
{
    for (bool dropped : { false, true }) {
        SCOPED_TRACE(dropped ? "dropped" : "stopped");
        OwnerQueue owner;
        bool answered = false;
        // new, not make_unique: a thread's name is checked where it is written.
        std::unique_ptr<BackgroundWorker> worker(new BackgroundWorker("test jobs", owner.post_back()));
        std::promise<void> answer_sent;
        ASSERT_TRUE(worker->post([&](std::stop_token) {
            worker->answer([&] { answered = true; });
            answer_sent.set_value();
        }));
        answer_sent.get_future().wait();
        if (dropped)
            worker.reset();
        else
            worker->stop();
        owner.run_when_queued(1);
        EXPECT_FALSE(answered);
    }
}
