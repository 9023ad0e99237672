#pragma once

// What the web engine tells about where a navigation comes from.

namespace platform {

struct NavigationSource {
    // The page acted on a click or key press of the user, not on its own.
    bool user_gesture = false;
    // The navigation replaces the window's page rather than a frame inside it.
    bool main_frame = true;
};

} // namespace platform
