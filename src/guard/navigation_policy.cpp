#include "guard/navigation_policy.h"

#include "platform/desktop_opener.h"

namespace kestrum_desktop {

namespace {

constexpr std::string_view loopback_host = "127.0.0.1";

bool is_web(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

} // namespace

bool allow_navigation(const url::Url& address, std::string_view asset_scheme)
{
    const std::string& scheme = address.scheme;
    if (scheme == "blob" || scheme == "about" || scheme == asset_scheme)
        return true;
    if (is_web(scheme) && address.host == loopback_host)
        return true;
    if (is_web(scheme) || scheme == "mailto")
        hand_to_desktop(address);
    return false;
}

void hand_to_desktop(const url::Url& address)
{
    if (is_web(address.scheme) || address.scheme == "mailto")
        platform::open_with_desktop(address.href());
}

} // namespace kestrum_desktop
