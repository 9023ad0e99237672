#include "log/log_append.h"

#include "log/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace kestrum_desktop {

namespace {

    // Whether the file ends inside a line: a write cut short by a full disk,
    // or output that did not end its last line. Read from the file itself, so
    // it holds whoever wrote last.
    bool ends_inside_line(int fd, off_t size)
    {
        char last = '\n';
        return size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
    }

    // Claims the blocks the append will need. False only when the file
    // system says there is no room: a file system without the call writes
    // as before.
    bool room_for(int fd, off_t end, std::size_t size)
    {
        int result;
        do
            result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(size));
        while (result != 0 && errno == EINTR);
        return result == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
    }

    // Waits for the log's advisory lock, for a few seconds at most: another
    // copy of the program holds it only while it rotates.
    bool lock_log(int fd)
    {
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool same_file(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

} // namespace

fs::path rotated_log_path(fs::path path)
{
    return path.replace_extension("log.old");
}

// A log that has passed the limit is moved aside before the next append, so
// the old generation ends where a line (or a run of engine output) ended and
// a file of exactly the limit is still appended to.
void append_to_log(const fs::path& log_path, std::string_view bytes, bool mend)
{
    if (bytes.empty())
        return;
    platform::UniqueFd file = open_log_for_append(log_path);
    if (!file)
        return;
    struct stat metadata {};
    if (::fstat(file.get(), &metadata) != 0)
        return;
    if (metadata.st_size > log_rotation_limit) {
        file.reset();
        rotate_if_oversized(log_path);
        file = open_log_for_append(log_path);
        if (!file || ::fstat(file.get(), &metadata) != 0)
            return;
    }

    std::string data;
    if (mend && ends_inside_line(file.get(), metadata.st_size))
        data.push_back('\n');
    data.append(bytes);
    if (!room_for(file.get(), metadata.st_size, data.size()))
        return; // dropped whole; the file still ends where it did

    // One write, so that what others append lands before or after it.
    ssize_t written;
    do
        written = ::write(file.get(), data.data(), data.size());
    while (written < 0 && errno == EINTR);
    // A short write leaves a torn start, which the next append ends with a
    // line feed of its own.
    (void)written;
}

// Two copies starting together both see the old log: under its lock, each
// checks again that the name still means the file it opened and that the
// file is still too big, so the second never moves the first one's new log
// over the old generation.
// The name is looked at and moved relative to the folder that was opened, so
// a folder swapped for a link meanwhile moves nothing elsewhere.
void rotate_if_oversized(const fs::path& log_path)
{
    platform::UniqueFd folder = open_log_folder(log_path);
    platform::UniqueFd log = open_existing_log(log_path);
    if (!folder || !log || !lock_log(log.get()))
        return;
    const std::string name = log_path.filename().string();
    struct stat opened {};
    struct stat named {};
    if (::fstat(log.get(), &opened) != 0 || ::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !same_file(opened, named))
        return;
    if (opened.st_size > log_rotation_limit)
        (void)::renameat(folder.get(), name.c_str(), folder.get(), rotated_log_path(name).c_str());
    // Closing the descriptor releases the lock.
}

} // namespace kestrum_desktop
