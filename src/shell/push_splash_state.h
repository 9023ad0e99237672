#pragma once

#include "window/app/application.h"
#include "splash/splash_state.h"

#include <string>

namespace kestrum_desktop {

// Stores the state in Shell, then shows it on the splash page of the main
// window, if there is one. Any thread; never waits for the page.
void push_splash_state(const window::AppHandle& app, SplashState state);

} // namespace kestrum_desktop
