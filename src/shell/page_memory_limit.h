#pragma once

// How much memory a page process may use before WebKit ends it (with the
// "memory limit" reason) rather than let it take the machine down.

#include <cstdint>
#include <optional>

namespace kestrum_desktop {

// Half of `physical_mib`, at least 1 GiB and at most 8 GiB; KESTRUM_PAGE_MEMORY_MB
// (a whole number of MiB, 256 or more) takes its place when set.
std::uint32_t page_memory_limit_mib(std::uint64_t physical_mib, const char* setting);

// The limit for this machine and environment.
std::uint32_t page_memory_limit_mib();

} // namespace kestrum_desktop
