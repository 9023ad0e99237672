/*
 * Decides a page's permission request and words the log line for the outcome. Both functions use
 * the same two tests, of the kind and of the asking page, so the reason logged stays in step with
 * the rule for granting.
 */
#include "guard/permission_policy.h"

#include "guard/page_load_check.h"
#include "guard/window_addresses.h"

namespace kestrum_desktop {

namespace {

    bool on_the_users_activation(kestrum_desktop::PermissionKind kind)
    {
        return kind == kestrum_desktop::PermissionKind::PointerLock || kind == kestrum_desktop::PermissionKind::Fullscreen;
    }

    bool from_workbench(const kestrum_desktop::PermissionRequest& request)
    {
        return request.page && is_workbench_page(*request.page);
    }

} // namespace

bool grant_permission(const kestrum_desktop::PermissionRequest& request)
{
    if (!from_workbench(request))
        return false;
    if (request.kind == kestrum_desktop::PermissionKind::Notifications)
        return true;
    // by_user counts for these two kinds only: geolocation asked for during a click is still
    // denied.
    return on_the_users_activation(request.kind) && request.by_user;
}

std::string permission_line(const kestrum_desktop::PermissionRequest& request, bool granted)
{
    std::string line = granted ? "permission granted: " : "permission denied: ";
    line += kestrum_desktop::permission_kind_name(request.kind);
    line += " ";
    line += request.page ? short_page_address(*request.page) : "(no page)";
    // The reason is added only when the activation was all that lacked; a pointer lock asked for
    // by another site gets the bare line.
    if (!granted && on_the_users_activation(request.kind) && from_workbench(request) && !request.by_user)
        line += ": no click or key of the user's under way";
    return line;
}

} // namespace kestrum_desktop
