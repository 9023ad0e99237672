/*
 * Answers WebKit's permission requests for one web view. The signal handler turns the request's
 * GObject type into a kind, adds the page's address and asks the policy, then allows or denies the
 * request before it returns, so no request is kept for later.
 */
#include "platform/gtk/window_permissions.h"

#include "platform/callback_guard.h"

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
            // Asked before audio and video, so a screen capture is named as such whatever those
            // two answer.
            if (webkit_user_media_permission_is_for_display_device(media))
                return PermissionKind::DisplayCapture;
            bool audio = webkit_user_media_permission_is_for_audio_device(media);
            bool video = webkit_user_media_permission_is_for_video_device(media);
            if (audio && video)
                return PermissionKind::CameraAndMicrophone;
            // At most one of the two is true here: video alone gives Camera, while audio alone, or
            // neither, gives Microphone.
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
        // A request type not tested above still reaches the policy, as Other.
        return PermissionKind::Other;
    }

} // namespace

// The handler gets `this` as its data, so the object must stay at one address while connected.
WindowPermissions::WindowPermissions(WebKitWebView* web_view, WindowPolicy& policy)
    : policy_(policy)
    , connection_(connect(web_view, "permission-request", &on_request, this))
{
}

gboolean WindowPermissions::on_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer data) noexcept
{
    auto* self = static_cast<WindowPermissions*>(data);
    // An exception must not leave this noexcept handler; if the policy throws, the fallback false
    // denies the request.
    bool grant = guard_callback("permission request", [&] { return self->grant(web_view, request); }, false);
    // Decided here either way: nothing is left for WebKit to ask the user.
    if (grant)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    // TRUE marks the signal as handled, so WebKit's default handler does not run on a request
    // already answered.
    return TRUE;
}

bool WindowPermissions::grant(WebKitWebView* web_view, WebKitPermissionRequest* request)
{
    // The page stays unset when the view has no address yet; the policy is asked all the same.
    PermissionRequest asked;
    asked.kind = kind_of(request);
    // The requests carry no frame; the page is the main frame's.
    if (const char* uri = webkit_web_view_get_uri(web_view))
        asked.page = url::parse(uri);
    return policy_.grant_permission(asked);
}

} // namespace platform
