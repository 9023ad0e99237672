#pragma once

// A screen reader's press, through the real accessibility bus: a program of
// its own (accessible_press) finds the page's element by name in this
// process's tree and does its action. This process answers the reader's
// questions on its main loop, which runs meanwhile.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kestrum_test {

// Presses the element named `name` in the main window's page; true once the
// reader has done its action.
bool press_as_screen_reader(const std::string& name);

// Answers the dialog titled `title` that this process shows, through the
// same bus: types `text` into its entry when given, then presses its button
// named `button`. Gives what the reader found (tests/gui/accessible_dialog.cpp
// names it) once the press is done, nothing when it could not be done.
std::optional<nlohmann::json> answer_dialog_as_screen_reader(
    const std::string& title, const std::string& button, const std::optional<std::string>& text = std::nullopt);

} // namespace kestrum_test
