/*
 * Gives each kind of permission the fixed wording that log lines use for it.
 */
#include "guard/permission_request.h"

namespace kestrum_desktop {

// The views point at string literals, so they stay valid however long the caller keeps them.
std::string_view permission_kind_name(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Notifications:
        return "notifications";
    case PermissionKind::Geolocation:
        return "geolocation";
    case PermissionKind::Camera:
        return "camera";
    case PermissionKind::Microphone:
        return "microphone";
    case PermissionKind::CameraAndMicrophone:
        return "camera and microphone";
    case PermissionKind::DisplayCapture:
        return "display capture";
    case PermissionKind::ClipboardRead:
        return "clipboard reading";
    case PermissionKind::PointerLock:
        return "pointer lock";
    case PermissionKind::Fullscreen:
        return "fullscreen";
    case PermissionKind::MediaKeySystem:
        return "media key system";
    case PermissionKind::DeviceInfo:
        return "device info";
    case PermissionKind::WebsiteDataAccess:
        return "website data access";
    case PermissionKind::MediaPlugins:
        return "media plug-ins";
    // Leaves for the shared return below, which also covers a value outside the enumeration.
    // Without a default label, a compiler that warns of unhandled enumerators can point out a kind
    // added without a name.
    case PermissionKind::Other:
        break;
    }
    return "other";
}

} // namespace kestrum_desktop
