#pragma once

// The page's spinner as the window draws it: a ring with one quarter in the
// arc colour (the top side of a round CSS border, which meets the others on
// the diagonals), turned linearly once per period, on the colour of the page
// under it. Lengths are page (CSS) pixels; the page measures them, so its
// stylesheet stays the one source of the spinner's look.

#include <cairo.h>
#include <gdk/gdk.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace window {

struct SpinnerRequest {
    double x = 0;      // the spinner's border box, relative to the page's viewport
    double y = 0;
    double size = 0;   // its width and height
    double ring = 0;   // the border's width
    GdkRGBA track {};  // the ring
    GdkRGBA arc {};    // the turning quarter
    GdkRGBA under {};  // the page's background behind the box
    double period = 0; // seconds a turn

    bool operator==(const SpinnerRequest&) const = default;
};

// A page's request, {x, y, size, ring, track, arc, under, period} with CSS colour
// texts; nothing for anything else, so a page cannot make the window draw
// something huge, invisible or spinning at an absurd rate.
std::optional<SpinnerRequest> parse_spinner_request(const nlohmann::json& args);

// Draws the spinner's box at the origin of `cr` (in page pixels), turned
// by `turn` whole turns.
void draw_spinner(cairo_t* cr, const SpinnerRequest& spinner, double turn);

// The square the spinner covers at this zoom, in the web view's pixels:
// the page's box scaled, widened to whole pixels and by one on each side
// for the edges' smoothing.
GdkRectangle spinner_square(const SpinnerRequest& spinner, double zoom);

// One whole frame of that square, its origin at `cr`'s: the page's colour
// under the box, then the ring where the page's box falls, turned by `turn`.
void draw_spinner_frame(cairo_t* cr, const SpinnerRequest& spinner, double zoom, double turn);

// How far the spinner has turned `elapsed_us` microseconds after it started.
double spinner_turn(const SpinnerRequest& spinner, gint64 elapsed_us);

} // namespace window
