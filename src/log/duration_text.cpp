#include "log/log.h"

#include <cstdint>

namespace kestrum_desktop {

std::string format_duration(std::chrono::nanoseconds duration)
{
    struct Unit {
        std::int64_t nanoseconds;
        const char* name;
    };
    static constexpr Unit units[] = {
        { 1'000'000'000, "s" },
        { 1'000'000, "ms" },
        { 1'000, "\u00B5s" },
        { 1, "ns" },
    };

    std::int64_t count = duration.count() < 0 ? 0 : duration.count();
    // The unit is the largest that fits before rounding, so a carry such as
    // 999.6 ms -> 1000ms keeps it.
    const Unit* unit = &units[3];
    for (const Unit& candidate : units) {
        if (count >= candidate.nanoseconds) {
            unit = &candidate;
            break;
        }
    }
    std::int64_t whole = count / unit->nanoseconds;
    std::int64_t remainder = count % unit->nanoseconds;
    if (2 * remainder >= unit->nanoseconds && unit->nanoseconds > 1)
        ++whole; // halves round up
    return std::to_string(whole) + unit->name;
}

} // namespace kestrum_desktop
