#pragma once

// The few words the window shows of its own: the find bar, the question
// asked when a page does not want to be left, and the save dialog's title.
// The program supplies its own.

#include <string>

namespace platform {

struct WindowTexts {
    std::string find_placeholder = "Find in page";
    std::string find_matches = "{} matches"; // "{}" becomes the count
    std::string find_no_match = "No matches";
    std::string leave_title = "Leave this page?";
    std::string leave_detail = "Changes you made may not be saved.";
    std::string stay = "_Stay";   // the button that keeps the page
    std::string leave = "_Leave"; // the button that lets it go
    std::string save_title = "Save";
};

} // namespace platform
