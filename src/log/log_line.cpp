#include "log/log.h"

#include "log/log_file.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace kestrum_desktop {

namespace {

    // Whole seconds of the real-time clock since 1970, 0 before it.
    unsigned long long unix_seconds()
    {
        timespec now {};
        if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0)
            return 0;
        return static_cast<unsigned long long>(now.tv_sec);
    }

} // namespace

void write_log_line(const std::filesystem::path& log_path, std::string_view message)
{
    platform::UniqueFd file = open_log_for_append(log_path);
    if (!file)
        return;

    std::string line = "[desktop " + std::to_string(unix_seconds()) + "] ";
    line.append(message);
    line.push_back('\n');

    // One write normally carries the whole line, so that lines of other
    // writers land before or after it, not inside it.
    const char* rest = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(file.get(), rest, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        rest += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace kestrum_desktop
