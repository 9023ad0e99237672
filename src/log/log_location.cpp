#include "log/log.h"

#include "log/log_append.h"
#include "log/log_file.h"

namespace fs = std::filesystem;

namespace kestrum_desktop {

namespace {

    fs::path chosen_log_path(const platform::PathService& paths)
    {
        if (auto log_dir = paths.app_log_dir())
            return *log_dir / "desktop.log";
        return platform::temp_dir() / fallback_log_name;
    }

} // namespace

fs::path settle_log_path(const platform::PathService& paths)
{
    fs::path path = chosen_log_path(paths);

    // Mode 0777, reduced by the umask; the program's own folders never
    // through a link.
    (void)create_log_folder(path);

    rotate_if_oversized(path);
    return path;
}

} // namespace kestrum_desktop
