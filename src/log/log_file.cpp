#include "log/log_file.h"

#include "platform/own_folder.h"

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

    bool is_fallback(const std::filesystem::path& log_path) { return log_path.filename() == fallback_log_name; }

    mode_t creation_mode(const std::filesystem::path& log_path) { return is_fallback(log_path) ? 0600 : 0666; }

    // The program's own folders above the log: the application's folder and
    // its "logs" folder; none for the fallback log in the temporary folder.
    int own_folder_depth(const std::filesystem::path& log_path) { return is_fallback(log_path) ? 0 : 2; }

    platform::UniqueFd open_folder(const std::filesystem::path& log_path, bool create)
    {
        return platform::open_own_folder(log_path.parent_path(), own_folder_depth(log_path), create).fd;
    }

} // namespace

platform::UniqueFd open_log_folder(const std::filesystem::path& log_path) { return open_folder(log_path, false); }

platform::UniqueFd create_log_folder(const std::filesystem::path& log_path) { return open_folder(log_path, true); }

platform::UniqueFd open_log_for_append(const std::filesystem::path& log_path)
{
    platform::UniqueFd folder = open_log_folder(log_path);
    if (!folder)
        return {};
    return checked(platform::UniqueFd(::openat(folder.get(), log_path.filename().c_str(),
        O_RDWR | O_APPEND | O_CREAT | safe_flags, creation_mode(log_path))));
}

platform::UniqueFd open_existing_log(const std::filesystem::path& log_path)
{
    platform::UniqueFd folder = open_log_folder(log_path);
    if (!folder)
        return {};
    return checked(platform::UniqueFd(::openat(folder.get(), log_path.filename().c_str(), O_RDONLY | safe_flags)));
}

} // namespace kestrum_desktop
