#include "platform/desktop_opener.h"

#include "platform/child_reaper.h"
#include "platform/process.h"

namespace platform {

void open_with_desktop(const std::string& target)
{
    Command command;
    command.program = "xdg-open";
    command.args = { target };
    // The opener is never awaited: the program's one reaper takes it over,
    // and it is ended with the program. A failure to start it is of no
    // interest.
    auto started = spawn(command);
    if (auto* child = std::get_if<ChildProcess>(&started))
        release_child(std::move(*child), Release::EndAtExit);
}

std::size_t end_desktop_openers(std::chrono::milliseconds patience)
{
    return end_released_children(patience);
}

} // namespace platform
