#include "log/log.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace kestrum_desktop {

namespace {

    // A log larger than this is moved aside at the next settling.
    constexpr off_t rotation_limit = 4 * 1024 * 1024;

    fs::path chosen_log_path(const platform::PathService& paths)
    {
        if (auto log_dir = paths.app_log_dir())
            return *log_dir / "desktop.log";
        return platform::temp_dir() / "kestrum-desktop.log";
    }

    // desktop.log -> desktop.log.old; a name without extension gains ".log.old".
    fs::path rotated_path(fs::path path)
    {
        return path.replace_extension("log.old");
    }

} // namespace

fs::path settle_log_path(const platform::PathService& paths)
{
    fs::path path = chosen_log_path(paths);

    std::error_code ignored;
    if (fs::path folder = path.parent_path(); !folder.empty())
        fs::create_directories(folder, ignored); // mode 0777, reduced by the umask

    struct stat metadata {};
    if (::stat(path.c_str(), &metadata) != 0)
        return path;
    if (metadata.st_size > rotation_limit)
        fs::rename(path, rotated_path(path), ignored);
    return path;
}

} // namespace kestrum_desktop
