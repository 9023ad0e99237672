#pragma once

// The few words the window shows of its own: the find bar, the question
// asked when a page does not want to be left, the buttons of the page's
// dialogs, the save dialog's title, the words on a finished, failed or
// refused download, the splash's "still arriving", and how to get the
// pointer or the screen back from the page.
// The program supplies its own.

#include <string>

namespace window {

struct WindowTexts {
    std::string find_placeholder = "Find in page";
    std::string find_matches = "{} matches"; // "{}" becomes the count
    std::string find_no_match = "No matches";
    std::string leave_title = "Leave this page?";
    std::string leave_detail = "Changes you made may not be saved.";
    std::string stay = "_Stay";   // the button that keeps the page
    std::string leave = "_Leave"; // the button that lets it go
    // The buttons of the page's alert, confirm and prompt.
    std::string page_dialog_ok = "OK";
    std::string page_dialog_cancel = "Cancel";
    std::string save_title = "Save";
    std::string download_saved = "Saved {}";           // "{}" becomes the file's name
    // The file to replace stayed (the trash could not take it); the first
    // "{}" becomes the new file's name, the second the kept one's.
    std::string download_saved_beside = "Saved {}; {} could not go to the trash and is kept";
    std::string download_failed = "Download failed: {}"; // "{}" becomes the reason
    // A data address's download larger than the window takes; the first
    // "{}" becomes the name, the second the limit ("64 MiB").
    std::string download_too_large = "{} was not saved: larger than {}";
    std::string open_folder = "Open folder";
    // Over the splash's last frame, while the window's own page keeps arriving.
    std::string page_still_arriving = "The page is still arriving…";
    // Over the page while it holds the pointer or the whole screen.
    std::string escape_hint = "Press Esc to exit";
};

} // namespace window
