/*
 * Writes bytes to a file it creates itself, in steps so that a stop request is noticed between
 * them, then syncs and closes it. Once the file exists, each failure removes it again.
 */
#include "window/downloads/new_file.h"

#include "platform/os_error.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace window {

namespace {

// Written in steps of this much, with a look at the stop token between.
constexpr std::size_t step = 1 << 20;

} // namespace

std::optional<std::string> write_new_file(const std::filesystem::path& path, std::string_view bytes, std::stop_token stop)
{
    platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file)
        return platform::os_error_text(errno);
    // The reason is built from errno before this runs, so closing and unlinking cannot change it.
    auto fail = [&](std::string reason) {
        file.reset();
        ::unlink(path.c_str()); // ours: created above, exclusively
        return reason;
    };
    // Empty input skips the loop, and with it the stop check, and leaves an empty file.
    for (std::size_t done = 0; done < bytes.size();) {
        if (stop.stop_requested())
            return fail("stopped");
        std::size_t size = std::min(step, bytes.size() - done);
        ssize_t put = ::write(file.get(), bytes.data() + done, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail(platform::os_error_text(put < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(file.get()) != 0)
        return fail(platform::os_error_text(errno));
    // release gives the descriptor up, so it is not closed twice; close can still report a failed
    // write.
    if (::close(file.release()) != 0) {
        int error = errno;
        ::unlink(path.c_str());
        return platform::os_error_text(error);
    }
    return std::nullopt;
}

} // namespace window
