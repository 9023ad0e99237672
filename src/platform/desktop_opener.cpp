#include "platform/desktop_opener.h"

#include "platform/child_reaper.h"
#include "platform/process.h"

namespace platform {

void open_with_desktop(const std::string& target)
{
    Command command;
    command.program = "xdg-open";
    command.args = { target };
    // The opener is never awaited nor ended: on some desktops it runs the
    // browser in the foreground, as long as the browser runs. The program's
    // one reaper takes it over while the program runs; a failure to start
    // it is of no interest.
    auto started = spawn(command);
    if (auto* child = std::get_if<ChildProcess>(&started))
        release_child(std::move(*child), Release::RunOn);
}

} // namespace platform
