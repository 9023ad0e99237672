#pragma once

// How a kept workbench server ended, as the drain thread reports it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrum_desktop {

struct ServerEnd {
    std::uint64_t serial = 0; // EngineProcess::serial of the server that ended
    std::string message;      // the exact text for the error card
};

// Called on the drain thread once a server that a run kept has ended and
// been reaped; hand the work on and return at once.
using ServerEndHandler = std::function<void(const ServerEnd&)>;

// "workbench stopped: exit status N" or "workbench stopped: signal N";
// "workbench stopped: exit status unknown" when the status was lost.
std::string server_end_log_line(std::optional<int> wait_status);

// "工作台已停止运行（退出码 N）。" or "工作台已停止运行（信号 N）。";
// "工作台已停止运行。" when the status was lost.
std::string server_end_message(std::optional<int> wait_status);

} // namespace kestrum_desktop
