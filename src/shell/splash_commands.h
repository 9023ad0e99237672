#pragma once

#include "window/app/application.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kestrum_desktop {

// The commands the splash page calls: "splash_state", "retry", "open_logs".
// Each answers at once and never reports an error to the page.
nlohmann::json handle_command(window::AppHandle app, const std::string& command, const nlohmann::json& args);

} // namespace kestrum_desktop
