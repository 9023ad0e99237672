#include "log/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum_desktop {

namespace {

    // A link planted in place of the log is not followed, and a pipe without
    // a reader fails at once instead of blocking the opener.
    constexpr int safe_flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

    // This user's regular file with one name: not a pipe, device or folder,
    // nothing another user can read through, no hard link to a file elsewhere.
    bool is_own_plain_file(int fd)
    {
        struct stat metadata {};
        return ::fstat(fd, &metadata) == 0 && S_ISREG(metadata.st_mode) && metadata.st_uid == ::geteuid()
            && metadata.st_nlink == 1;
    }

    platform::UniqueFd checked(platform::UniqueFd file)
    {
        if (file && !is_own_plain_file(file.get()))
            file.reset();
        return file;
    }

    mode_t creation_mode(const std::filesystem::path& log_path)
    {
        return log_path.filename() == fallback_log_name ? 0600 : 0666;
    }

} // namespace

platform::UniqueFd open_log_for_append(const std::filesystem::path& log_path)
{
    return checked(platform::UniqueFd(
        ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | safe_flags, creation_mode(log_path))));
}

platform::UniqueFd open_existing_log(const std::filesystem::path& log_path)
{
    return checked(platform::UniqueFd(::open(log_path.c_str(), O_RDONLY | safe_flags)));
}

} // namespace kestrum_desktop
