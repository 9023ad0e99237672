#pragma once

#include "window/app/application.h"

#include <optional>
#include <string>

namespace kestrum_desktop {

inline constexpr const char* main_window_label = "main";

// What the main window is made with: the splash page, its events, its log,
// its texts and rules.
window::WindowSettings main_window_settings(const window::AppHandle& app);

// Opens the main window on the splash page; an error text
// when the window cannot be built.
std::optional<std::string> open_main_window(const window::AppHandle& app);

} // namespace kestrum_desktop
