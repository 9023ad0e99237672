/*
 * Answers a page's permission request and logs the outcome, wording the line from the same
 * decision it returns.
 */
#include "guard/permission_policy.h"

#include "guard/page_load_check.h"
#include "guard/window_addresses.h"

namespace kestrum_desktop {

bool grant_permission(const platform::PermissionRequest& request)
{
    // A request without a page is denied, and that test must come before the dereference.
    return request.kind == platform::PermissionKind::Notifications && request.page && is_workbench_page(*request.page);
}

std::string permission_line(const platform::PermissionRequest& request, bool granted)
{
    std::string line = granted ? "permission granted: " : "permission denied: ";
    line += platform::permission_kind_name(request.kind);
    line += " ";
    // Query and fragment stay out of the log.
    line += request.page ? short_page_address(*request.page) : "(no page)";
    return line;
}

bool decide_permission(const platform::PermissionRequest& request, DiagnosticLog& log)
{
    bool granted = grant_permission(request);
    log.write(permission_line(request, granted));
    return granted;
}

} // namespace kestrum_desktop
