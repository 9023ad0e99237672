#pragma once

// The splash's clock, kept counting over the splash's last frame. Once the
// next page has committed, and until it first paints, WebKit keeps showing
// the page before it: a page that keeps arriving would leave its clock
// stopped at the moment of the commit. While the splash is shown, the
// window asks its document, in the window's own world, once a second,
// where its clock and detail line are, how they look and what the clock
// reads; over the left frame it draws the clock going on from there, and a
// detail line of its own when it has one.

#include "window/page/document_question.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/timeout_source.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace window {

// One line of the page's text: its box in the viewport (page pixels), its
// font and colours.
struct TextLine {
    double x = 0, y = 0, width = 0, height = 0;
    std::string family;
    double size = 0;   // pixels
    double line = 0;   // the line's height in pixels; 0: the font's own
    int weight = 400;
    GdkRGBA colour {};
    GdkRGBA under {};  // the page's background behind it
    std::string text; // as the page shows it
};

struct ClockRequest {
    std::chrono::milliseconds elapsed { 0 }; // what the clock has counted
    TextLine clock;
    TextLine detail;
};

// {elapsed, clock, detail}, each line {x, y, width, height, family, size,
// line, weight, colour, under, text}; nothing for anything else, or for
// boxes larger than any screen.
std::optional<ClockRequest> parse_clock_request(const nlohmann::json& args);

// Whole seconds as m:ss, as the splash shows them.
std::string clock_text(std::chrono::milliseconds elapsed);

class LeftPageClock {
public:
    // `splash` is the address of the page whose clock it keeps.
    LeftPageClock(WebKitWebView* web_view, GtkOverlay* overlay, std::string splash);
    ~LeftPageClock();
    LeftPageClock(const LeftPageClock&) = delete;
    LeftPageClock& operator=(const LeftPageClock&) = delete;

    // A page committed, the splash or another: the clock of the one before
    // goes on over its last frame, if it was counting.
    void committed(bool splash);
    // The committed page painted (or its process ended): the frame drawn
    // over has gone, and the splash, if that is the page, is asked again.
    void page_shown();
    // The detail line shown while the left page's frame stays.
    void say(const std::string& detail);

    bool shown() const { return showing_; }
    std::string shown_clock() const;
    // The window's detail line, when it shows one.
    std::string shown_detail() const;

private:
    static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self) noexcept;
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self) noexcept;
    void ask();
    void tick();
    GdkRectangle area() const;

    WebKitWebView* web_view_;
    GtkWidget* drawing_;
    std::string question_;
    bool splash_shown_ = false;
    LoadGeneration document_; // the splash document asked, until the next commit
    platform::TimeoutSource asks_;
    std::optional<ClockRequest> request_;
    // When the clock read 0:00, the earliest the readings allow.
    std::optional<std::chrono::steady_clock::time_point> origin_;
    std::optional<std::string> said_;
    bool showing_ = false;
    platform::TimeoutSource ticks_;
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
