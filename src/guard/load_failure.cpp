#include "guard/load_failure.h"

namespace kestrum_desktop {

std::optional<std::string> workbench_load_failure(const url::Url& address, std::string_view reason)
{
    // The workbench is only ever served over plain http (the workbench
    // address test); another page on 127.0.0.1 keeps WebKit's own page.
    if (address.scheme != "http" || address.host != "127.0.0.1")
        return std::nullopt;
    return "无法连接工作台：" + std::string(reason);
}

} // namespace kestrum_desktop
