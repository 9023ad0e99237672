#pragma once

// Real input for the main window in this process, through the X server
// (xdotool), as a user's keys and clicks arrive: WebKit hands a key its page
// did not handle back to the window only for such events.

#include "harness.h"

#include "platform/gtk/window.h"

#include <string>
#include <vector>

namespace kestrum_test {

// Types `keys` (xdotool key syntax) into the window, focused first; the
// main loop runs meanwhile, so the window takes the keys as they come.
bool type_keys(platform::Window& window, const std::vector<std::string>& keys);
// Presses and releases mouse `button` over the middle of the page.
bool click_page(platform::Window& window, int button);

} // namespace kestrum_test
