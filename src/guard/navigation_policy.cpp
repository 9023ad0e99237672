#include "guard/navigation_policy.h"

#include "guard/refusal_line.h"
#include "guard/window_addresses.h"

namespace kestrum_desktop {

namespace {

GuardVerdict allowed()
{
    GuardVerdict verdict;
    verdict.action = NavigationDecision::Allow;
    return verdict;
}

// Refusals are written once per address and page: a page can ask again
// and again.
GuardVerdict refused(const url::Url& address, std::string_view prefix)
{
    return GuardVerdict { .action = NavigationDecision::Refuse,
        .desktop_address = {},
        .line = std::string(prefix) + short_address_for_log(address),
        .once_key = std::string(prefix) + address.href() };
}

// Only what the user asked for leaves the window; what a page does on its
// own (frames, scripts, redirects, refreshes) never opens anything. The
// host plays no part: a workbench address asked for in a new window opens
// in the desktop's browser too.
GuardVerdict leave_window(const url::Url& address, kestrum_desktop::NavigationSource source, std::string_view refusal)
{
    if (!desktop_opens(address) || !source.user_gesture)
        return refused(address, refusal);
    return GuardVerdict { .action = NavigationDecision::HandedToDesktop,
        .desktop_address = address.href(),
        .line = "opened in the desktop: " + short_address_for_log(address),
        .once_key = {} };
}

} // namespace

GuardVerdict decide_navigation(const url::Url& address, std::string_view asset_scheme, kestrum_desktop::NavigationSource source)
{
    constexpr std::string_view refusal = "refused ";
    switch (address_kind(address, asset_scheme)) {
    case AddressKind::blob:
    case AddressKind::about:
    case AddressKind::workbench_page:
        return allowed();
    // The program's own pages carry the command bridge: never inside a frame
    // of another page.
    case AddressKind::program_page:
        return source.main_frame ? allowed() : refused(address, refusal);
    case AddressKind::web_elsewhere:
    case AddressKind::mail:
        return leave_window(address, source, refusal);
    default:
        return refused(address, refusal);
    }
}

bool may_step_to(const url::Url& address, const std::optional<url::Url>& running_workbench)
{
    return running_workbench && is_workbench_page(address) && address.scheme == running_workbench->scheme
        && address.host == running_workbench->host && address.port == running_workbench->port;
}

GuardVerdict decide_new_window(const url::Url& address, kestrum_desktop::NavigationSource source)
{
    return leave_window(address, source, "pop-up refused ");
}

} // namespace kestrum_desktop
