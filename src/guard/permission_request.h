#pragma once

// A page's request for a permission, as the guard sees it.

#include "url/url.h"

#include <optional>
#include <string_view>

namespace kestrum_desktop {

enum class PermissionKind {
    Notifications,
    Geolocation,
    Camera,
    Microphone,
    CameraAndMicrophone,
    DisplayCapture,
    ClipboardRead,
    PointerLock,
    Fullscreen, // an element of the page shown on the whole screen
    MediaKeySystem,
    DeviceInfo,
    WebsiteDataAccess,
    MediaPlugins,
    Other,
};

// A short lower-case name for log lines, e.g. "notifications", "geolocation".
std::string_view permission_kind_name(PermissionKind kind);

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    // The address of the page in the window's main frame, when it has one.
    std::optional<url::Url> page;
    // The page asks on an activation of the user's (a click, a key, a
    // touch): one still under way, or for a full screen, one that no full
    // screen has had yet.
    bool by_user = false;
};

} // namespace kestrum_desktop
