#pragma once

// What the web engine tells about where a navigation comes from.

#include <cstdint>

namespace kestrum_desktop {

struct NavigationSource {
    // The page acted on a click or key press of the user, not on its own.
    bool user_gesture = false;
    // The navigation replaces the window's page rather than a frame inside it.
    bool main_frame = true;
    // A step back or forward through the window's history, asked for by the
    // user's keys or mouse buttons or by the page's own script.
    bool history = false;
    // Which of the user's activations the page answered (a number that grows
    // with each press, tap or assistive click); 0 without a gesture or before
    // the first activation. A click whose handler asks for a thousand windows
    // asks a thousand times under the same number.
    std::uint64_t gesture = 0;
};

} // namespace kestrum_desktop
