#include "guard/navigation_policy.h"

#include "platform/desktop_opener.h"

namespace kestrum_desktop {

namespace {

constexpr std::string_view loopback_host = "127.0.0.1";

bool is_web(std::string_view scheme) { return scheme == "http" || scheme == "https"; }
bool goes_to_desktop(std::string_view scheme) { return is_web(scheme) || scheme == "mailto"; }

// Only what the user asked for leaves the window; what a page does on its
// own (frames, scripts, redirects, refreshes) never opens anything.
NavigationDecision leave_window(const url::Url& address, platform::NavigationSource source)
{
    if (!goes_to_desktop(address.scheme) || !source.user_gesture)
        return NavigationDecision::Refuse;
    hand_to_desktop(address);
    return NavigationDecision::HandedToDesktop;
}

} // namespace

NavigationDecision decide_navigation(const url::Url& address, std::string_view asset_scheme, platform::NavigationSource source)
{
    const std::string& scheme = address.scheme;
    if (scheme == "blob" || scheme == "about")
        return NavigationDecision::Allow;
    // The program's own pages carry the command bridge: never inside a frame
    // of another page.
    if (scheme == asset_scheme)
        return source.main_frame ? NavigationDecision::Allow : NavigationDecision::Refuse;
    if (is_web(scheme) && address.host == loopback_host)
        return NavigationDecision::Allow;
    return leave_window(address, source);
}

NavigationDecision decide_new_window(const url::Url& address, platform::NavigationSource source)
{
    return leave_window(address, source);
}

void hand_to_desktop(const url::Url& address)
{
    if (goes_to_desktop(address.scheme))
        platform::open_with_desktop(address.href());
}

} // namespace kestrum_desktop
