#include "log/log.h"

#include "log/log_file.h"

#include <fcntl.h>

namespace kestrum_desktop {

platform::Stdio child_log_sink(const std::filesystem::path& log_path)
{
    platform::UniqueFd file = open_log_for_append(log_path);
    if (!file)
        return platform::Stdio::null();
    // Opened non-blocking so that opening never waits; the child shares the
    // flag and writes as to any error stream, so it is cleared again.
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return platform::Stdio::null();
    return platform::Stdio::file(std::move(file));
}

} // namespace kestrum_desktop
