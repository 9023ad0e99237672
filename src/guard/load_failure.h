#pragma once

#include "url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrum_desktop {

// What the error card says when a workbench page (http on 127.0.0.1)
// could not be loaded: "无法连接工作台：" and WebKit's reason.
// Nothing for any other page, whose failure the window leaves to WebKit.
std::optional<std::string> workbench_load_failure(const url::Url& address, std::string_view reason);

} // namespace kestrum_desktop
