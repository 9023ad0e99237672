/*
 * Opens a chain of folders one name at a time, each relative to the descriptor of the one above,
 * and hands back the last descriptor or a one-line refusal. The path overload only splits its
 * argument into a base and the program's own names, then calls the other. Links are followed in
 * the base but refused in the names.
 */
#include "platform/own_folder.h"

#include "platform/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

namespace {

    constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

    // Why `name` could not be opened as a folder: ELOOP and ENOTDIR both mean
    // something other than a folder stands there; a link is named as such.
    OwnFolder refused(int at, const std::filesystem::path& path, const std::string& name, int error)
    {
        OwnFolder result;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW examines the name itself; without it a link to a folder would be
        // reported as that folder and S_ISLNK could not match.
        if ((error == ELOOP || error == ENOTDIR) && ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(info.st_mode)) {
            result.linked = true;
            result.refusal = path.string() + " is a symbolic link";
        } else {
            result.refusal = path.string() + ": " + os_error_text(error);
        }
        return result;
    }

} // namespace

OwnFolder open_own_folder(const std::filesystem::path& base, const std::vector<std::string>& names, bool create)
{
    std::filesystem::path at_path = base.empty() ? std::filesystem::path(".") : base;
    if (create) {
        std::error_code ignored;
        std::filesystem::create_directories(at_path, ignored);
    }
    OwnFolder folder;
    folder.fd = UniqueFd(::open(at_path.c_str(), folder_flags));
    if (!folder.fd) {
        folder.refusal = at_path.string() + ": " + os_error_text(errno);
        return folder;
    }
    for (const auto& name : names) {
        at_path /= name;
        // The result is dropped because an existing folder also fails here, with EEXIST; a real
        // failure shows up in the openat that follows.
        if (create)
            (void)::mkdirat(folder.fd.get(), name.c_str(), 0777);
        UniqueFd next(::openat(folder.fd.get(), name.c_str(), folder_flags | O_NOFOLLOW));
        if (!next)
            return refused(folder.fd.get(), at_path, name, errno);
        folder.fd = std::move(next);
    }
    return folder;
}

OwnFolder open_own_folder(const std::filesystem::path& folder, int own, bool create)
{
    std::filesystem::path above = folder;
    std::vector<std::string> names;
    // With own = 2, "/home/u/.cache/app/logs/" gives names {"app", "logs"} and base
    // "/home/u/.cache". The trailing separator uses no count, since ++own offsets the loop's
    // --own.
    for (; own > 0 && above.has_relative_path(); --own) {
        if (above.filename().empty()) { // a trailing separator
            above = above.parent_path();
            ++own;
            continue;
        }
        names.insert(names.begin(), above.filename().string());
        above = above.parent_path();
    }
    return open_own_folder(above, names, create);
}

} // namespace platform
