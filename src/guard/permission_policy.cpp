#include "guard/permission_policy.h"

#include "guard/page_load_check.h"
#include "log/log.h"

namespace kestrum_desktop {

bool is_workbench_page(const url::Url& address)
{
    return (address.scheme == "http" || address.scheme == "https") && address.host == "127.0.0.1";
}

bool grant_permission(const platform::PermissionRequest& request)
{
    return request.kind == platform::PermissionKind::Notifications && request.page && is_workbench_page(*request.page);
}

std::string permission_line(const platform::PermissionRequest& request, bool granted)
{
    std::string line = granted ? "permission granted: " : "permission denied: ";
    line += platform::permission_kind_name(request.kind);
    line += " ";
    line += request.page ? short_page_address(*request.page) : "(no page)";
    return line;
}

bool decide_permission(const platform::PermissionRequest& request, const std::optional<std::filesystem::path>& log_path)
{
    bool granted = grant_permission(request);
    if (log_path)
        write_log_line(*log_path, permission_line(request, granted));
    return granted;
}

} // namespace kestrum_desktop
