#pragma once

#include "url/url.h"

#include <string_view>

namespace kestrum_desktop {

// Keeps the main window on the program's own pages and the local workbench:
// "blob", "about" and `asset_scheme` go; http(s) goes only to host
// 127.0.0.1; other web and mail addresses are refused and handed to the
// desktop; everything else is refused silently.
bool allow_navigation(const url::Url& address, std::string_view asset_scheme);

// Opens http, https and mailto addresses with the desktop's handler; ignores
// every other scheme.
void hand_to_desktop(const url::Url& address);

} // namespace kestrum_desktop
