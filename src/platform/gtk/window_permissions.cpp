#include "platform/gtk/window_conventions.h"

namespace platform {

namespace {

    PermissionKind kind_of(WebKitPermissionRequest* request)
    {
        if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
            return PermissionKind::Notifications;
        if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
            return PermissionKind::Geolocation;
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            if (webkit_user_media_permission_is_for_display_device(media))
                return PermissionKind::DisplayCapture;
            bool audio = webkit_user_media_permission_is_for_audio_device(media);
            bool video = webkit_user_media_permission_is_for_video_device(media);
            if (audio && video)
                return PermissionKind::CameraAndMicrophone;
            return video ? PermissionKind::Camera : PermissionKind::Microphone;
        }
        if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
            return PermissionKind::ClipboardRead;
        if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
            return PermissionKind::PointerLock;
        if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request))
            return PermissionKind::MediaKeySystem;
        if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
            return PermissionKind::DeviceInfo;
        if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
            return PermissionKind::WebsiteDataAccess;
        if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request))
            return PermissionKind::MediaPlugins;
        return PermissionKind::Other;
    }

    gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer data) noexcept
    {
        auto* window = static_cast<Window*>(data);
        bool grant = guard_callback("permission request", [&] {
            PermissionRequest asked;
            asked.kind = kind_of(request);
            // The requests carry no frame; the page is the main frame's.
            if (const char* uri = webkit_web_view_get_uri(web_view))
                asked.page = url::parse(uri);
            return window->settings().policy->grant_permission(asked);
        }, false);
        // Decided here either way: nothing is left for WebKit to ask the user.
        if (grant)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }

} // namespace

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
    case PermissionKind::MediaKeySystem:
        return "media key system";
    case PermissionKind::DeviceInfo:
        return "device info";
    case PermissionKind::WebsiteDataAccess:
        return "website data access";
    case PermissionKind::MediaPlugins:
        return "media plug-ins";
    case PermissionKind::Other:
        break;
    }
    return "other";
}

SignalConnection connect_permission_requests(Window& window)
{
    return connect(window.web_view(), "permission-request", &on_permission_request, &window);
}

} // namespace platform
