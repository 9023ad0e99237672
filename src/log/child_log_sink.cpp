#include "log/log.h"

#include "log/log_file.h"
#include "log/log_line.h"
#include "log/log_writer.h"

#include <fcntl.h>
#include <unistd.h>

namespace kestrum_desktop {

platform::Stdio child_log_sink(const std::filesystem::path& log_path, std::string_view end_message)
{
    platform::UniqueFd file = open_log_for_append(log_path);
    if (!file)
        return platform::Stdio::null();
    // The child writes into a pipe that the log's writer empties into the
    // file, so its output is rotated with the log rather than growing the
    // old generation through a descriptor of its own.
    // A child kept as a tree also hands a copy of the read end to its
    // keeper, which appends what the child still writes once this program
    // is gone: an engine's last words after the window was killed.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        platform::UniqueFd read_end(ends[0]);
        platform::UniqueFd write_end(ends[1]);
        platform::UniqueFd keeper_copy(::fcntl(read_end.get(), F_DUPFD_CLOEXEC, 3));
        if (forward_to_log(log_path, read_end)) {
            platform::Leftover leftover { std::move(keeper_copy), open_log_folder(log_path),
                log_path.filename().string(), last_words_limit, {}, {} };
            if (!end_message.empty()) {
                // The keeper stamps the line as format_log_line does.
                leftover.end_line_head = std::string(log_line_head);
                leftover.end_line_tail = std::string(log_line_separator) + std::string(end_message);
            }
            return platform::Stdio::forwarded(std::move(write_end), std::move(leftover));
        }
    }
    // Opened non-blocking so that opening never waits; the child shares the
    // flag and writes as to any error stream, so it is cleared again.
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return platform::Stdio::null();
    return platform::Stdio::file(std::move(file));
}

} // namespace kestrum_desktop
