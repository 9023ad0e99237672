#include "guard/load_failure.h"

namespace kestrum_desktop {

std::optional<std::string> workbench_load_failure(const url::Url& address, std::string_view reason)
{
    bool web = address.scheme == "http" || address.scheme == "https";
    if (!web || address.host != "127.0.0.1")
        return std::nullopt;
    return "无法连接工作台：" + std::string(reason);
}

} // namespace kestrum_desktop
