#include "log/log.h"

#include "log/log_append.h"
#include "log/log_file.h"
#include "platform/own_folder.h"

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
    // through a link. Where one of them is a link, the log goes to the
    // temporary folder, as when there is no data folder, so that the
    // refusal can be read somewhere.
    if (path.filename() != fallback_log_name
        && platform::open_own_folder(path.parent_path(), 2, true).linked)
        path = platform::temp_dir() / fallback_log_name;
    (void)create_log_folder(path);

    rotate_if_oversized(path);
    return path;
}

} // namespace kestrum_desktop
