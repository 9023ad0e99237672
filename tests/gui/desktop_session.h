#pragma once

// A private desktop for one test: its own Xvfb screen of a chosen size with
// a window manager (openbox) on it, the real program started there with a
// home and data folder of its own, keys typed with xdotool, and the window's
// place, size and state read back through Xlib.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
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

// A folder removed with everything in it when dropped.
class Scratch {
public:
    Scratch();
    ~Scratch();
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_text(const fs::path& path);
void write_text(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644));

// Runs the GLib-free `predicate` every 50 ms until it holds or `timeout` passes.
template<typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 10s);

class DesktopSession {
public:
    // Starts Xvfb with one screen of `width` × `height` and, unless told
    // otherwise, openbox on it.
    DesktopSession(int width, int height, bool window_manager = true);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool ready() const { return display_ != nullptr; }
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
    unsigned long main_window(std::chrono::milliseconds timeout = 20s);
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
    void* display_ = nullptr;
};

template<typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace conventions_test
