#include "log/log.h"

#include "log/log_line.h"
#include "log/log_writer.h"

#include <time.h>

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

std::string format_log_line(std::string_view message)
{
    std::string line = std::string(log_line_head) + std::to_string(unix_seconds()) + std::string(log_line_separator);
    line.append(message);
    line.push_back('\n');
    return line;
}

// Through the log's one writer, so that lines stay in the order they were
// written whatever thread wrote them.
void write_log_line(const std::filesystem::path& log_path, std::string_view message, LineWait wait)
{
    if (wait == LineWait::until_written)
        write_log_line_now(log_path, format_log_line(message));
    else
        queue_log_line(log_path, format_log_line(message));
}

} // namespace kestrum_desktop
