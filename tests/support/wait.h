#pragma once

// Waiting for something that happens elsewhere (a child process, a thread,
// the main loop) by asking again and again.

#include <chrono>
#include <functional>

namespace test_support {

// The limit of a wait for something that should happen: it only bounds a
// hang, never judges speed. A wait ends as soon as its condition holds, so
// this costs nothing when things work, and it leaves room for a sanitizer
// build on two busy cores.
inline constexpr std::chrono::milliseconds hang_limit = std::chrono::seconds(120);

// Asks `condition` until it holds or `limit` has passed, running `between`
// after each "no"; gives the last answer, asked once more at the deadline.
bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
    const std::function<void()>& between);

// poll_until with a 10 ms sleep between the questions.
bool wait_until(const std::function<bool()>& condition,
    std::chrono::milliseconds limit = hang_limit);

// CLOCK_MONOTONIC in nanoseconds: the clock that fixture programs can report
// on as well, so their times compare with the test's.
long long monotonic_ns();

} // namespace test_support
