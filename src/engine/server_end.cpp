/*
 * Turns a raw wait status into a line for the log and a sentence for the error card, testing the
 * same cases in the same order so that the two agree.
 */
#include "engine/server_end.h"

#include <sys/wait.h>

namespace kestrum_desktop {

std::string server_end_log_line(std::optional<int> wait_status)
{
    // WEXITSTATUS has a meaning only after WIFEXITED: a raw 256 gives exit status 1, while a raw 9
    // gives signal 9.
    if (wait_status && WIFEXITED(*wait_status))
        return "workbench stopped: exit status " + std::to_string(WEXITSTATUS(*wait_status));
    if (wait_status && WIFSIGNALED(*wait_status))
        return "workbench stopped: signal " + std::to_string(WTERMSIG(*wait_status));
    return "workbench stopped: exit status unknown";
}

std::string server_end_message(std::optional<int> wait_status)
{
    if (wait_status && WIFEXITED(*wait_status))
        return "工作台已停止运行（退出码 " + std::to_string(WEXITSTATUS(*wait_status)) + "）。";
    if (wait_status && WIFSIGNALED(*wait_status))
        return "工作台已停止运行（信号 " + std::to_string(WTERMSIG(*wait_status)) + "）。";
    return "工作台已停止运行。";
}

} // namespace kestrum_desktop
