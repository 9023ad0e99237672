#include "platform/desktop_opener.h"

#include "platform/process.h"

namespace platform {

void open_with_desktop(const std::string& target)
{
    Command command;
    command.program = "xdg-open";
    command.args = { target };
    // The opener is never awaited: dropping the child hands it to the
    // background reaper. A failure to start it is of no interest.
    (void)spawn(command);
}

} // namespace platform
