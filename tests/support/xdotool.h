#pragma once

// xdotool, the stand-in for the user's mouse and keyboard: run on one X
// display until it ends, with something of the test's own running
// meanwhile (a window in this process must keep its main loop going to
// take what xdotool sends).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// How keys reach a window.
struct Typing {
    // With a window manager, it activates the window and the keys go through
    // the X server to what has the focus, as a user's do. Without one,
    // xdotool sets the focus itself and sends the keys to that window.
    bool window_manager = true;
    std::chrono::milliseconds delay { 60 }; // between two keys
};

class Xdotool {
public:
    // `display` empty: this process's DISPLAY. `while_running` runs again
    // and again while xdotool works; by default a 10 ms sleep.
    explicit Xdotool(std::string display = {}, std::function<void()> while_running = {});

    // Runs xdotool with `args` and gives its wait status; one that has not
    // ended within `limit` is killed. Nothing when it could not start (or
    // its end was not seen).
    std::optional<int> run(const std::vector<std::string>& args,
        std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // run() ended with exit status 0.
    bool succeeds(const std::vector<std::string>& args) const;

    // Focuses `window`, then types `keys` (xdotool key syntax) with the
    // user's modifiers cleared; true when xdotool succeeded.
    bool keys(unsigned long window, const std::vector<std::string>& keys, const Typing& typing = {}) const;

private:
    std::string display_;
    std::function<void()> while_running_;
};

} // namespace test_support
