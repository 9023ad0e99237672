#include "guard/navigation_policy.h"

#include "guard/window_addresses.h"
#include "platform/desktop_opener.h"

namespace kestrum_desktop {

namespace {

// Only what the user asked for leaves the window; what a page does on its
// own (frames, scripts, redirects, refreshes) never opens anything. The
// host plays no part: a workbench address asked for in a new window opens
// in the desktop's browser too.
NavigationDecision leave_window(const url::Url& address, platform::NavigationSource source)
{
    if (!desktop_opens(address) || !source.user_gesture)
        return NavigationDecision::Refuse;
    hand_to_desktop(address);
    return NavigationDecision::HandedToDesktop;
}

} // namespace

NavigationDecision decide_navigation(const url::Url& address, std::string_view asset_scheme, platform::NavigationSource source)
{
    switch (address_kind(address, asset_scheme)) {
    case AddressKind::blob:
    case AddressKind::about:
    case AddressKind::workbench_page:
        return NavigationDecision::Allow;
    // The program's own pages carry the command bridge: never inside a frame
    // of another page.
    case AddressKind::program_page:
        return source.main_frame ? NavigationDecision::Allow : NavigationDecision::Refuse;
    case AddressKind::web_elsewhere:
    case AddressKind::mail:
        return leave_window(address, source);
    default:
        return NavigationDecision::Refuse;
    }
}

bool may_step_to(const url::Url& address, const std::optional<url::Url>& running_workbench)
{
    return running_workbench && is_workbench_page(address) && address.scheme == running_workbench->scheme
        && address.host == running_workbench->host && address.port == running_workbench->port;
}

NavigationDecision decide_new_window(const url::Url& address, platform::NavigationSource source)
{
    return leave_window(address, source);
}

void hand_to_desktop(const url::Url& address)
{
    if (desktop_opens(address))
        platform::open_with_desktop(address.href());
}

} // namespace kestrum_desktop
