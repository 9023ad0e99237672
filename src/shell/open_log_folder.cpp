#include "shell/open_log_folder.h"

#include "log/log.h"
#include "platform/desktop_opener.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void open_log_folder(Shell& shell)
{
    auto log_path = shell.log.path();
    if (!log_path)
        return;
    std::filesystem::path folder = log_path->parent_path();
    if (!folder.empty())
        platform::open_with_desktop(path_to_text(folder));
}

} // namespace kestrum_desktop
