#pragma once

// Waiting for something that happens elsewhere (a child process, a thread,
// the main loop) by asking again and again.

#include <chrono>
#include <functional>

namespace test_support {

// Asks `condition` until it holds or `limit` has passed, running `between`
// after each "no"; gives the last answer, asked once more at the deadline.
bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
    const std::function<void()>& between);

// poll_until with a 10 ms sleep between the questions.
bool wait_until(const std::function<bool()>& condition,
    std::chrono::milliseconds limit = std::chrono::seconds(10));

// CLOCK_MONOTONIC in nanoseconds: the clock that fixture programs can report
// on as well, so their times compare with the test's.
long long monotonic_ns();

} // namespace test_support
