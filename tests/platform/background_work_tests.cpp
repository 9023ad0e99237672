// Work off the caller's thread: the one background worker.

#include "platform/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

TEST(BackgroundWorker, RunsJobsInTurnOnOneThreadOfItsOwn)
{
    BackgroundWorker worker;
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
    BackgroundWorker worker;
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
