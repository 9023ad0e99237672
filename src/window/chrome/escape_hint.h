#pragma once

// While the page holds the pointer or the whole screen, a small note at the
// top of the page says how to get out ("Press Esc to exit"). It lets every
// click and movement through to the page and never takes the focus.

#include <gtk/gtk.h>

#include <string>

namespace window {

// What the page holds that Esc gives back.
enum class PageHold { pointer = 1, screen = 2 };

class EscapeHint {
public:
    // Lies over the page in `overlay`.
    EscapeHint(GtkOverlay* overlay, const std::string& text);
    EscapeHint(const EscapeHint&) = delete;
    EscapeHint& operator=(const EscapeHint&) = delete;

    // The page took `hold`, or gave it back; the note shows while it holds
    // either.
    void held(PageHold hold, bool holds);

    // For tests: the note.
    GtkWidget* note() const { return frame_; }

private:
    GtkWidget* frame_;
    unsigned holds_ = 0;
};

} // namespace window
