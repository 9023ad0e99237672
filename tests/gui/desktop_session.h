#pragma once

// A private desktop for one test: its own Xvfb screen of a chosen size with
// a window manager (openbox) on it, the real program started there with a
// home and data folder of its own, keys typed with xdotool, and the window's
// place, size and state read back through Xlib. Folders, files, waiting,
// finding windows and xdotool come from tests/support.

#include "support/wait.h"
#include "support/x_windows.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace conventions_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(const Rect& other) const
    {
        return other.x >= x && other.y >= y && other.x + other.width <= x + width && other.y + other.height <= y + height;
    }
};

class DesktopSession {
public:
    // Starts Xvfb with one screen of `width` × `height` and, unless told
    // otherwise, openbox on it.
    DesktopSession(int width, int height, bool window_manager = true);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool ready() const { return windows_ != nullptr; }
    std::string display_name() const { return ":" + std::to_string(number_); }

    // The program, with HOME and XDG_DATA_HOME under `root`, PATH starting
    // with root/bin (where a test puts its fixture engine as `kestrum`), and
    // `extra` variables on top.
    void start_program(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& extra = {});
    bool program_running();
    void signal_program(int signal);
    // The wait status once the program has ended within `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

    // The program's mapped top-level window titled "Kestrum"; 0 if none.
    unsigned long main_window(std::chrono::milliseconds timeout = test_support::hang_limit);
    // A mapped window that is transient for `window` (a dialog); 0 if none.
    unsigned long dialog_of(unsigned long window, std::chrono::milliseconds timeout);
    // Inner size and place on the screen.
    Rect client_rect(unsigned long window);
    // The outer rectangle, the window manager's frame included.
    Rect frame_rect(unsigned long window);
    Rect work_area();
    bool maximized(unsigned long window);
    void set_maximized(unsigned long window, bool on);
    // What the close button of the frame does.
    void press_close_button(unsigned long window);

    // Runs xdotool with these arguments on this display; true on success.
    bool xdotool(const std::vector<std::string>& args);
    // Has the window manager give `window` the keyboard focus, then types
    // `keys` (xdotool key syntax).
    bool keys(unsigned long window, const std::vector<std::string>& keys);

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
        const fs::path& output, int display_fd = -1);

    int number_ = -1;
    pid_t xvfb_ = -1;
    pid_t window_manager_ = -1;
    pid_t program_ = -1;
    // The connection to this desktop's screen; none until it is ready.
    std::unique_ptr<test_support::XWindows> windows_;
};

} // namespace conventions_test
