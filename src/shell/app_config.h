#pragma once

#include "window/app/app_config.h"

namespace kestrum_desktop {

// What the program tells the window shell about itself: identity, the asset
// scheme and its content-security policy, the splash files, the window icon,
// no proxy, and the page sandbox wherever the machine allows it.
window::AppConfig app_config();

} // namespace kestrum_desktop
