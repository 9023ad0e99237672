#pragma once

// The ways a user activates the element `t` of a page, as one table for the
// tests of what a single activation may start: a hand-off to the desktop, a
// download.

#include "harness.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrum_test {

struct UserActivation {
    std::string name;
    // The times a cover over the page clicks `t` by script from its click
    // handler, all of them under the one activation; 0: no cover, `t` fills
    // the window.
    int handler_clicks = 0;
    std::function<bool()> activate;
};

// A mouse click, Enter on the focused element, and a click on a cover whose
// handler clicks `t` `handler_clicks` times, in `app`'s main window.
std::vector<UserActivation> ordinary_activations(TestApp& app, int handler_clicks);

// The page of `activation` around `target`, markup holding the element `t`.
std::string activation_page(const std::string& target, const UserActivation& activation);

} // namespace kestrum_test
