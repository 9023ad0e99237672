#pragma once

// One top-level window holding one web view. The guard decides its
// navigations (navigation/window_guard.h); the program hears of its page
// loads through the events in its settings. No second window is ever
// opened.

#include "window/window_settings.h"
#include "url/url.h"

#include <functional>
#include <memory>
#include <string>

namespace window {

// The GTK window, its web view and the parts that serve them; this layer's
// own (window_insides.h).
struct WindowInsides;

// The answer of a script: its result as JSON text, or "" when it failed.
using ScriptResultHandler = std::function<void(std::string json)>;

// The script world of the program's own scripts: the page's scripts never
// see it, and what runs there can neither be wrapped nor trapped by them.
inline constexpr const char* own_script_world = "kestrum-window";

class Window {
public:
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Goes to `address`; a web address waits until the request filter is in
    // place (or, when the filter has failed, goes to the events'
    // request_filter_failed instead) and the window's first page has been on
    // screen. Replaces a navigation still held.
    void navigate(const url::Url& address);
    // Forgets a web address held back: what the window
    // shows now stays.
    void drop_held_navigation();
    // Sends a held web address on, once nothing holds it any longer.
    void release_held_navigation();
    // After the request filter failed: compiles it again.
    void retry_request_filter();
    // Loads the current page again (the first page when there is none yet).
    void reload();
    // Runs `script` in the current page, in `own_script_world`; the result
    // is not awaited.
    void evaluate_script(const std::string& script);
    // Runs `script` as above and hands its result to `on_result` on the UI
    // thread.
    void evaluate_script(const std::string& script, ScriptResultHandler on_result);
    // Says `text` over the page for a few seconds, in the bar that tells of
    // downloads.
    void tell(const std::string& text);

private:
    friend class WindowFactory;
    friend WindowInsides& insides(Window& window);
    explicit Window(WindowSettings settings);

    std::unique_ptr<WindowInsides> insides_;
};

} // namespace window
