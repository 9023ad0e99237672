#pragma once

#include "guard/navigation_policy.h"

#include <string>

namespace kestrum_desktop {

// What the window's notice bar tells of a pop-up that never opened in the
// window, so that a click is never answered by nothing. Told once per page
// for each key: a page that asks again and again is told about once.
struct PopUpNotice {
    std::string text;     // empty: nothing to tell
    std::string once_key;
};

// For a new window the guard decided on: refused, or handed to the desktop
// (its address shown, cut to 200 bytes).
PopUpNotice pop_up_notice(const GuardVerdict& verdict);
// For a blank pop-up dropped before it was given an address.
PopUpNotice dropped_pop_up_notice();

} // namespace kestrum_desktop
