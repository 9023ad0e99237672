#include "log/log.h"

#include "log/log_file.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace kestrum_desktop {

namespace {

    // A log larger than this is moved aside at the next settling.
    constexpr off_t rotation_limit = 4 * 1024 * 1024;

    fs::path chosen_log_path(const platform::PathService& paths)
    {
        if (auto log_dir = paths.app_log_dir())
            return *log_dir / "desktop.log";
        return platform::temp_dir() / fallback_log_name;
    }

    // desktop.log -> desktop.log.old; a name without extension gains ".log.old".
    fs::path rotated_path(fs::path path)
    {
        return path.replace_extension("log.old");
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

    // Moves an oversized log aside. Two copies starting together both see the
    // old log: under its lock, each checks again that the name still means
    // the file it opened and that the file is still too big, so the second
    // never moves the first one's new log over the old generation.
    void rotate_if_oversized(const fs::path& path)
    {
        platform::UniqueFd log = open_existing_log(path);
        if (!log || !lock_log(log.get()))
            return;
        struct stat opened {};
        struct stat named {};
        if (::fstat(log.get(), &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || !same_file(opened, named))
            return;
        if (opened.st_size > rotation_limit) {
            std::error_code ignored;
            fs::rename(path, rotated_path(path), ignored);
        }
        // Closing the descriptor releases the lock.
    }

} // namespace

fs::path settle_log_path(const platform::PathService& paths)
{
    fs::path path = chosen_log_path(paths);

    std::error_code ignored;
    if (fs::path folder = path.parent_path(); !folder.empty())
        fs::create_directories(folder, ignored); // mode 0777, reduced by the umask

    rotate_if_oversized(path);
    return path;
}

} // namespace kestrum_desktop
