#include "shell/open_log_folder.h"

#include "log/log.h"
#include "platform/desktop_opener.h"
#include "shell/shell.h"

namespace kestrum_desktop {

void open_log_folder(Shell& shell)
{
    // The lock is held while the opener starts, so the log's state cannot
    // change in between.
    auto launch = shell.launch.lock();
    if (!launch->has_value())
        return;
    std::filesystem::path folder = (*launch)->log_path.parent_path();
    if (!folder.empty())
        platform::open_with_desktop(path_to_text(folder));
}

} // namespace kestrum_desktop
