// The page processes' memory limit: half the machine's memory within 1 and
// 8 GiB, unless KESTRUM_PAGE_MEMORY_MB names a usable one.

#include "shell/page_memory_limit.h"

#include <gtest/gtest.h>

#include <string>

using kestrum_desktop::page_memory_limit_mib;

TEST(PageMemoryLimit, HalfTheMachineWithinBoundsUnlessSet)
{
    struct Row {
        std::uint64_t physical_mib;
        const char* setting;
        std::uint32_t limit;
    };
    const Row rows[] = {
        { 16384, nullptr, 8192 },
        { 8000, nullptr, 4000 },
        { 1500, nullptr, 1024 },  // never under 1 GiB
        { 0, nullptr, 1024 },     // memory size unknown
        { 262144, nullptr, 8192 }, // never over 8 GiB
        { 8000, "300", 300 },
        { 8000, "20000", 20000 },
        { 8000, "", 4000 },
        { 8000, "100", 4000 },    // too small to run a page
        { 8000, "512MB", 4000 },
        { 8000, " 512", 4000 },
        { 8000, "-512", 4000 },
        { 8000, "99999999999", 4000 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.physical_mib) + " MiB, setting " + (row.setting ? row.setting : "(unset)"));
        EXPECT_EQ(page_memory_limit_mib(row.physical_mib, row.setting), row.limit);
    }
}
