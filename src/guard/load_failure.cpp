#include "guard/load_failure.h"

#include "guard/window_addresses.h"

namespace kestrum_desktop {

std::optional<std::string> workbench_load_failure(const url::Url& address, std::string_view reason)
{
    // Another page keeps WebKit's own error page.
    if (!is_workbench_server_address(address))
        return std::nullopt;
    return "无法连接工作台：" + std::string(reason);
}

} // namespace kestrum_desktop
