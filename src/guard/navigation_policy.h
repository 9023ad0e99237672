#pragma once

#include "guard/navigation_source.h"
#include "url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrum_desktop {

enum class NavigationDecision {
    Allow,           // the window goes there
    HandedToDesktop, // refused; the desktop's handler opens the address
    Refuse,          // refused; nothing opens
};

// What the guard decided and what to write about it; deciding does
// nothing else. The window carries it out in one place.
struct GuardVerdict {
    NavigationDecision action = NavigationDecision::Refuse;
    // The address's full text for the desktop's handler: set only for
    // HandedToDesktop.
    std::string desktop_address;
    // The line for the log; empty for none.
    std::string line;
    // Set: the line is written once per page for this key; empty: each time.
    std::string once_key;
};

// Keeps the main window on the program's own pages and the local workbench:
// "blob", "about" and `asset_scheme` (the latter in the main frame only) go;
// http(s) goes only to host 127.0.0.1. Other web and mail addresses are
// handed to the desktop when the user asked for them (a click), and refused
// when a page, a frame, a redirect or a script asked on its own. Everything
// else is refused.
GuardVerdict decide_navigation(const url::Url& address, std::string_view asset_scheme, kestrum_desktop::NavigationSource source);

inline bool allow_navigation(const url::Url& address, std::string_view asset_scheme, kestrum_desktop::NavigationSource source)
{
    return decide_navigation(address, asset_scheme, source).action == NavigationDecision::Allow;
}

// A step back or forward through the window's history goes only to a page
// of the workbench server running now (`running_workbench`, its announced
// address): never to the splash, nor to a page of a server that has since
// stopped or been replaced.
bool may_step_to(const url::Url& address, const std::optional<url::Url>& running_workbench);

// A page asked for a new window, which never opens: a web or mail address the
// user clicked goes to the desktop's handler, anything else is refused.
GuardVerdict decide_new_window(const url::Url& address, kestrum_desktop::NavigationSource source);

} // namespace kestrum_desktop
