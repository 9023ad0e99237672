#include "platform/private_temp_folder.h"

#include "platform/os_error.h"
#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {

namespace {

    // Held open, with a shared lock, for as long as the process lives: a
    // later start that can lock it exclusively knows the folder is left over.
    constexpr const char* in_use_name = ".in-use";

    bool is_own_private_folder(int fd)
    {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & 077) == 0;
    }

    // Everything below the folder `fd`, never following a link; then the
    // folder itself, named `name` in `parent`.
    void remove_tree(int parent, const char* name, int depth = 0)
    {
        if (depth > 64)
            return;
        UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd)
            return;
        std::vector<std::string> entries;
        if (DIR* listing = ::fdopendir(::dup(fd.get()))) {
            while (dirent* entry = ::readdir(listing)) {
                std::string_view entry_name = entry->d_name;
                if (entry_name != "." && entry_name != "..")
                    entries.emplace_back(entry_name);
            }
            ::closedir(listing);
        }
        for (const auto& entry : entries)
            if (::unlinkat(fd.get(), entry.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
                remove_tree(fd.get(), entry.c_str(), depth + 1);
        ::unlinkat(parent, name, AT_REMOVEDIR);
    }

    // The folders of earlier starts that no process holds.
    void remove_left_over(int temp, const std::string& prefix)
    {
        std::vector<std::string> candidates;
        if (DIR* listing = ::fdopendir(::dup(temp))) {
            while (dirent* entry = ::readdir(listing)) {
                std::string_view name = entry->d_name;
                if (name.size() == prefix.size() + 6 && name.starts_with(prefix))
                    candidates.emplace_back(name);
            }
            ::closedir(listing);
        }
        for (const auto& name : candidates) {
            UniqueFd folder(::openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder || !is_own_private_folder(folder.get()))
                continue;
            UniqueFd marker(::openat(folder.get(), in_use_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (marker && ::flock(marker.get(), LOCK_EX | LOCK_NB) != 0)
                continue; // a running copy of the program holds it
            remove_tree(temp, name.c_str());
        }
    }

} // namespace

PrivateTempFolder make_private_temp_folder(const std::filesystem::path& temp, const std::string& prefix)
{
    UniqueFd temp_fd(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temp_fd)
        return { std::nullopt, temp.string() + ": " + os_error_text(errno) };
    remove_left_over(temp_fd.get(), prefix);

    std::string pattern = (temp / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return { std::nullopt, pattern + ": " + os_error_text(errno) };
    const std::filesystem::path made = pattern;
    const std::string name = made.filename().string();
    UniqueFd folder(::openat(temp_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Made just now with a name no one knew: anything else there now was
    // put in its place by someone else.
    if (!folder || !is_own_private_folder(folder.get()))
        return { std::nullopt, pattern + " is not this user's private folder" };
    int marker = ::openat(folder.get(), in_use_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker < 0 || ::flock(marker, LOCK_SH) != 0) {
        int error = errno;
        if (marker >= 0)
            ::close(marker);
        remove_tree(temp_fd.get(), name.c_str());
        return { std::nullopt, pattern + ": " + os_error_text(error) };
    }
    // `marker` stays open, and locked, until the process ends.
    return { made, {} };
}

} // namespace platform
