#pragma once

#include "url/url.h"

#include <functional>
#include <string>

namespace kestrum_desktop {

// What the start-up sequence asks of the window. Both calls hand their work
// to the UI thread and return at once.
class StartupUi {
public:
    virtual ~StartupUi() = default;
    // Store the splash state and show it on the splash page.
    virtual void push_splash_state(const std::string& kind, const std::string& text, const std::string& detail) = 0;
    // Send the main window, if there is one, to `address`. `once_shown`, when
    // set, runs on the UI thread once a page from there has finished loading
    // in the window; never when there is no window or no such page.
    virtual void navigate(const url::Url& address, std::function<void()> once_shown) = 0;
};

} // namespace kestrum_desktop
