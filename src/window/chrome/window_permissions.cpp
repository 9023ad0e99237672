#include "window/chrome/window_permissions.h"

#include "platform/callback_guard.h"
#include "window/window.h"

namespace window {

namespace {

    kestrum_desktop::PermissionKind kind_of(WebKitPermissionRequest* request)
    {
        if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::Notifications;
        if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::Geolocation;
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            if (webkit_user_media_permission_is_for_display_device(media))
                return kestrum_desktop::PermissionKind::DisplayCapture;
            bool audio = webkit_user_media_permission_is_for_audio_device(media);
            bool video = webkit_user_media_permission_is_for_video_device(media);
            if (audio && video)
                return kestrum_desktop::PermissionKind::CameraAndMicrophone;
            return video ? kestrum_desktop::PermissionKind::Camera : kestrum_desktop::PermissionKind::Microphone;
        }
        if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::ClipboardRead;
        if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::PointerLock;
        if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::MediaKeySystem;
        if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::DeviceInfo;
        if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::WebsiteDataAccess;
        if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request))
            return kestrum_desktop::PermissionKind::MediaPlugins;
        return kestrum_desktop::PermissionKind::Other;
    }

} // namespace

WindowPermissions::WindowPermissions(WebKitWebView* web_view, const WindowGuard& guard, const ActivationWatch& activations,
    GtkOverlay* overlay, const WindowTexts& texts)
    : guard_(guard)
    , activations_(activations)
    , hint_(overlay, texts.escape_hint)
    , pointer_lock_(webkit_web_view_get_user_content_manager(web_view),
          [this](bool locked) { hint_.held(PageHold::pointer, locked); })
{
    connections_.push_back(platform::connect(web_view, "permission-request", &on_request, this));
    connections_.push_back(platform::connect(web_view, "enter-fullscreen", &on_enter_fullscreen, this));
    connections_.push_back(platform::connect(web_view, "leave-fullscreen", &on_leave_fullscreen, this));
    connections_.push_back(platform::connect(web_view, "load-changed", &on_load_changed, this));
}

gboolean WindowPermissions::on_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer data) noexcept
{
    auto* self = static_cast<WindowPermissions*>(data);
    bool grant = platform::guard_callback("permission request", [&] { return self->grant(web_view, kind_of(request)); }, false);
    // Decided here either way: nothing is left for WebKit to ask the user.
    if (grant)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

// WebKit has already shown the element over the whole page when it asks;
// granted, it makes the window full screen too. Refused, the window stays
// as it is and the page is taken out of it again.
gboolean WindowPermissions::on_enter_fullscreen(WebKitWebView* web_view, gpointer data) noexcept
{
    auto* self = static_cast<WindowPermissions*>(data);
    bool grant = platform::guard_callback("full screen", [&] {
        bool granted = self->grant(web_view, kestrum_desktop::PermissionKind::Fullscreen);
        if (granted)
            self->hint_.held(PageHold::screen, true);
        else
            webkit_web_view_evaluate_javascript(web_view, "document.exitFullscreen().catch(() => {}); 0", -1,
                own_script_world, nullptr, nullptr, nullptr, nullptr);
        return granted;
    }, false);
    return grant ? FALSE : TRUE;
}

gboolean WindowPermissions::on_leave_fullscreen(WebKitWebView*, gpointer data) noexcept
{
    auto* self = static_cast<WindowPermissions*>(data);
    platform::guard_callback("full screen", [&] { self->hint_.held(PageHold::screen, false); });
    return FALSE;
}

// A lock ends with its document, which may no longer say so.
void WindowPermissions::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* self = static_cast<WindowPermissions*>(data);
    platform::guard_callback("pointer lock", [&] { self->hint_.held(PageHold::pointer, false); });
}

bool WindowPermissions::grant(WebKitWebView* web_view, kestrum_desktop::PermissionKind kind)
{
    kestrum_desktop::PermissionRequest asked;
    asked.kind = kind;
    // The requests carry no frame; the page is the main frame's.
    if (const char* uri = webkit_web_view_get_uri(web_view))
        asked.page = url::parse(uri);
    // WebKit's own judgement (a user gesture, which the window's scripts
    // also carry) lets the request through; an activation of the user's is
    // what grants it: one still under way for a locked pointer, which WebKit
    // asks for as the page calls. A full screen it asks for a task later,
    // when the click may have ended: it takes an activation that no full
    // screen has had yet.
    if (kind == kestrum_desktop::PermissionKind::Fullscreen)
        asked.by_user = activations_.latest() > full_screen_activation_;
    else
        asked.by_user = activations_.under_way();
    bool granted = guard_.permission(asked);
    if (granted && kind == kestrum_desktop::PermissionKind::Fullscreen)
        full_screen_activation_ = activations_.latest();
    return granted;
}

} // namespace window
