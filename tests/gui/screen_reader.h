#pragma once

// A screen reader's press, through the real accessibility bus: a program of
// its own (accessible_press) finds the page's element by name in this
// process's tree and does its action. This process answers the reader's
// questions on its main loop, which runs meanwhile.

#include <string>

namespace kestrum_test {

// Presses the element named `name` in the main window's page; true once the
// reader has done its action.
bool press_as_screen_reader(const std::string& name);

} // namespace kestrum_test
