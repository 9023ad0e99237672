#include "shell/open_log_folder.h"

#include "platform/desktop_opener.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void open_log_folder(Shell& shell)
{
    auto log_path = shell.log.path();
    if (!log_path)
        return;
    std::filesystem::path folder = log_path->parent_path();
    // The opener gets the folder's bytes: a lossy text would name another.
    if (!folder.empty())
        platform::open_with_desktop(folder.native());
}

} // namespace kestrum_desktop
