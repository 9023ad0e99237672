#pragma once

#include "platform/gtk/window_permission.h"
#include "url/url.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrum_desktop {

// The workbench page: http or https on host 127.0.0.1.
bool is_workbench_page(const url::Url& address);

// Notifications from the workbench page are granted, so they reach the
// desktop; every other request is denied.
bool grant_permission(const platform::PermissionRequest& request);

// The log line for a decision, e.g. "permission denied: geolocation
// http://127.0.0.1:8765/".
std::string permission_line(const platform::PermissionRequest& request, bool granted);

// Decides, and writes the line while the log is open (`log_path` is set).
bool decide_permission(const platform::PermissionRequest& request, const std::optional<std::filesystem::path>& log_path);

} // namespace kestrum_desktop
