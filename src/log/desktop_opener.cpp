#include "log/log.h"

#include "shell/shell.h"

namespace kestrum_desktop {

void open_with_desktop(const std::string& target)
{
    platform::Command command;
    command.program = "xdg-open";
    command.args = { target };
    // The opener is never awaited: dropping the child hands it to the
    // background reaper. A failure to start it is of no interest.
    (void)platform::spawn(command);
}

void open_log_folder(Shell& shell)
{
    // The lock is held while the opener starts, so the log's state cannot
    // change in between.
    auto launch = shell.launch.lock();
    if (!launch->has_value())
        return;
    std::filesystem::path folder = (*launch)->log_path.parent_path();
    if (!folder.empty())
        open_with_desktop(path_to_text(folder));
}

} // namespace kestrum_desktop
