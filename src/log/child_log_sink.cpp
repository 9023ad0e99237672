#include "log/log.h"

#include "log/log_file.h"
#include "log/log_writer.h"

#include <fcntl.h>
#include <unistd.h>

namespace kestrum_desktop {

platform::Stdio child_log_sink(const std::filesystem::path& log_path)
{
    platform::UniqueFd file = open_log_for_append(log_path);
    if (!file)
        return platform::Stdio::null();
    // The child writes into a pipe that the log's writer empties into the
    // file, so its output is rotated with the log rather than growing the
    // old generation through a descriptor of its own.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        platform::UniqueFd read_end(ends[0]);
        platform::UniqueFd write_end(ends[1]);
        if (forward_to_log(log_path, read_end))
            return platform::Stdio::file(std::move(write_end));
    }
    // Opened non-blocking so that opening never waits; the child shares the
    // flag and writes as to any error stream, so it is cleared again.
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return platform::Stdio::null();
    return platform::Stdio::file(std::move(file));
}

} // namespace kestrum_desktop
