/*
 * Works out a page's memory limit in MiB. A usable setting wins as it stands; otherwise it is half
 * the physical memory, held between 1024 and 8192. The overload without arguments feeds the
 * machine's values to the one that decides.
 */
#include "shell/page_memory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kestrum_desktop {

namespace {

    constexpr std::uint64_t least_mib = 1024;
    constexpr std::uint64_t most_mib = 8192;
    constexpr std::uint64_t least_setting_mib = 256;

    std::optional<std::uint32_t> read_setting(const char* setting)
    {
        if (!setting || !*setting)
            return std::nullopt;
        std::uint32_t value = 0;
        const char* end = setting + std::strlen(setting);
        auto [stop, error] = std::from_chars(setting, end, value);
        // The whole text must be a number: "2048" passes, while "2048M", "255" or a value beyond
        // 32 bits counts as no setting.
        if (error != std::errc() || stop != end || value < least_setting_mib)
            return std::nullopt;
        return value;
    }

    std::uint64_t physical_memory_mib()
    {
        long pages = sysconf(_SC_PHYS_PAGES);
        long page_size = sysconf(_SC_PAGE_SIZE);
        // sysconf returns -1 on failure; the 0 given back then ends as the 1024 minimum.
        if (pages <= 0 || page_size <= 0)
            return 0;
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / (1024 * 1024);
    }

} // namespace

std::uint32_t page_memory_limit_mib(std::uint64_t physical_mib, const char* setting)
{
    if (auto set = read_setting(setting))
        return *set;
    // 12000 MiB gives 6000; 32000 gives 16000, cut to 8192, so the cast cannot overflow.
    return static_cast<std::uint32_t>(std::clamp(physical_mib / 2, least_mib, most_mib));
}

std::uint32_t page_memory_limit_mib()
{
    return page_memory_limit_mib(physical_memory_mib(), std::getenv("KESTRUM_PAGE_MEMORY_MB"));
}

} // namespace kestrum_desktop
