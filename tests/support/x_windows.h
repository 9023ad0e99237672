#pragma once

// The windows on the X server, as a desktop sees them: found by title or
// any other test, and asked to close as a window manager's close button asks.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Xlib's display type, without Xlib's macros (None, Bool, Status), which
// break other headers.
struct _XDisplay;

namespace test_support {

// The title (WM_NAME) of `window`, if it has one.
std::optional<std::string> title_of(_XDisplay* display, unsigned long window);

// Asks `window` to close as a window manager's close button does
// (WM_DELETE_WINDOW).
void request_close(_XDisplay* display, unsigned long window);

// Says whether a window is the one looked for.
using WindowMatch = std::function<bool(unsigned long window)>;

class XWindows {
public:
    // Connects to `display_name`, or to $DISPLAY when it is empty.
    explicit XWindows(const std::string& display_name = {});
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool connected() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }

    // The mapped windows for which `match` holds, in stacking order of the
    // tree; the windows below a match are not searched.
    std::vector<unsigned long> matching(const WindowMatch& match);
    // The first such window; 0 if none within `timeout`.
    unsigned long wait_for_match(const WindowMatch& match, std::chrono::milliseconds timeout);
    // The mapped windows titled `title`, in stacking order of the tree.
    std::vector<unsigned long> titled(const std::string& title);
    // Waits until at least `count` of them exist; gives those found last.
    std::vector<unsigned long> wait_for_windows(const std::string& title, std::size_t count,
        std::chrono::milliseconds timeout);
    // The first such window; 0 if none within `timeout`.
    unsigned long wait_for_window(const std::string& title, std::chrono::milliseconds timeout);
    // Sends WM_DELETE_WINDOW.
    void close(unsigned long window);

private:
    _XDisplay* display_ = nullptr;
};

} // namespace test_support
