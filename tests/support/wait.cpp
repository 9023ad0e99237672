/*
 * Polls a condition against a deadline on the steady clock, which changes to the system time do
 * not move.
 */
#include "wait.h"

#include <time.h>

#include <thread>

namespace test_support {

bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
    const std::function<void()>& between)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The time is checked only after a "no", so even a zero limit asks twice, and a slow
        // `between` can overrun the limit.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        between();
    }
    return true;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return poll_until(condition, limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

long long monotonic_ns()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

} // namespace test_support
