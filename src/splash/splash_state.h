#pragma once

#include <string>

namespace kestrum_desktop {

// What the splash page shows.
struct SplashState {
    std::string kind = "status"; // "status" or "error"
    std::string text;
    std::string detail;

    bool operator==(const SplashState&) const = default;
};

// Compact JSON, members in the order detail, kind, text; UTF-8 kept.
std::string to_wire(const SplashState& state);

// The script that applies `wire` (a state in wire form) on the splash page
// and does nothing on any other page.
std::string splash_apply_script(const std::string& wire);

} // namespace kestrum_desktop
