#pragma once

#include "guard/permission_request.h"

#include <string>

namespace kestrum_desktop {

// Notifications from the workbench page are granted, so they reach the
// desktop; so are a locked pointer (orbiting a 3D view) and an element's
// full screen, when the workbench asks within an activation of the user's.
// Every other request is denied.
bool grant_permission(const kestrum_desktop::PermissionRequest& request);

// The log line for a decision, e.g. "permission denied: geolocation
// http://127.0.0.1:8765/"; a workbench's request that only lacked the
// user's activation says so.
std::string permission_line(const kestrum_desktop::PermissionRequest& request, bool granted);

} // namespace kestrum_desktop
