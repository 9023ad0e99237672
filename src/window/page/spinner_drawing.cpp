/*
 * Checks a page's JSON request and draws the ring it describes with cairo. parse_spinner_request()
 * is where the limits are enforced: the later functions divide by the period and cast scaled
 * coordinates to int without tests of their own. spinner_square() serves both the widget's
 * placement and draw_spinner_frame(), so the ring's offset inside the square fits where the square
 * lies.
 */
#include "window/page/spinner_drawing.h"

#include <cmath>
#include <numbers>
#include <string>

namespace window {

namespace {

    // Wider than any spinner a page needs, and far inside what cairo draws.
    constexpr double largest_size = 256;
    // Keeps the casts in spinner_square() within int: even at zoom 5 the farthest offset is only
    // 500000.
    constexpr double farthest_offset = 100000;
    constexpr double shortest_period = 0.1;
    constexpr double longest_period = 600;

    std::optional<double> number(const nlohmann::json& args, const char* key)
    {
        auto it = args.find(key);
        // Integers count as numbers here too; a missing key or a text gives nothing.
        if (it == args.end() || !it->is_number())
            return std::nullopt;
        double value = it->get<double>();
        return std::isfinite(value) ? std::optional(value) : std::nullopt;
    }

    std::optional<GdkRGBA> colour(const nlohmann::json& args, const char* key)
    {
        auto it = args.find(key);
        if (it == args.end() || !it->is_string())
            return std::nullopt;
        GdkRGBA parsed;
        if (!gdk_rgba_parse(&parsed, it->get_ref<const std::string&>().c_str()))
            return std::nullopt;
        return parsed;
    }

    void set_colour(cairo_t* cr, const GdkRGBA& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

} // namespace

std::optional<SpinnerRequest> parse_spinner_request(const nlohmann::json& args)
{
    if (!args.is_object())
        return std::nullopt;
    auto x = number(args, "x");
    auto y = number(args, "y");
    auto size = number(args, "size");
    auto ring = number(args, "ring");
    auto period = number(args, "period");
    auto track = colour(args, "track");
    auto arc = colour(args, "arc");
    auto under = colour(args, "under");
    if (!x || !y || !size || !ring || !period || !track || !arc || !under)
        return std::nullopt;
    if (std::abs(*x) > farthest_offset || std::abs(*y) > farthest_offset)
        return std::nullopt;
    // A ring of half the size is the limit: with size 40 and ring 20 the radius in draw_spinner()
    // is 10, and the stroke reaches from the centre to the edge. Anything wider would overlap
    // itself there.
    if (!(*size > 0 && *size <= largest_size) || !(*ring > 0 && *ring <= *size / 2))
        return std::nullopt;
    if (!(*period >= shortest_period && *period <= longest_period))
        return std::nullopt;
    // The square is painted whole each frame: what shows through it must be opaque.
    under->alpha = 1;
    return SpinnerRequest { *x, *y, *size, *ring, *track, *arc, *under, *period };
}

void draw_spinner(cairo_t* cr, const SpinnerRequest& spinner, double turn)
{
    constexpr double pi = std::numbers::pi;
    double centre = spinner.size / 2;
    // The border's middle line: the stroke covers the border exactly.
    double radius = centre - spinner.ring / 2;

    cairo_save(cr);
    cairo_translate(cr, centre, centre);
    cairo_rotate(cr, turn * 2 * pi);
    cairo_set_line_width(cr, spinner.ring);
    // Butt caps end the arc at its angles; the other caps would reach past the quarter.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

    set_colour(cr, spinner.track);
    // cairo_arc() draws a line from the current point if there is one, so each arc starts from an
    // empty path.
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, radius, 0, 2 * pi);
    cairo_stroke(cr);

    // The top side, from the upper-left diagonal to the upper-right one
    // (y grows downwards, so angles run clockwise from the right).
    set_colour(cr, spinner.arc);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, radius, 1.25 * pi, 1.75 * pi);
    cairo_stroke(cr);
    cairo_restore(cr);
}

GdkRectangle spinner_square(const SpinnerRequest& spinner, double zoom)
{
    // x = 10.5, size 20 and zoom 1.5 put the box at 15.75 to 45.75, so left is 14 and the width is
    // 47 - 14 = 33. floor() also widens outwards for a negative x, where a plain cast would round
    // towards zero.
    int left = static_cast<int>(std::floor(spinner.x * zoom)) - 1;
    int top = static_cast<int>(std::floor(spinner.y * zoom)) - 1;
    return GdkRectangle {
        .x = left,
        .y = top,
        .width = static_cast<int>(std::ceil((spinner.x + spinner.size) * zoom)) + 1 - left,
        .height = static_cast<int>(std::ceil((spinner.y + spinner.size) * zoom)) + 1 - top,
    };
}

void draw_spinner_frame(cairo_t* cr, const SpinnerRequest& spinner, double zoom, double turn)
{
    auto square = spinner_square(spinner, zoom);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_colour(cr, spinner.under);
    cairo_rectangle(cr, 0, 0, square.width, square.height);
    cairo_fill(cr);
    // Back to blending, so that the ring's smoothed edges and translucent colours mix with the
    // ground just painted.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Where the page's box falls inside the square, to the fraction of a pixel.
    cairo_translate(cr, spinner.x * zoom - square.x, spinner.y * zoom - square.y);
    // Scaling comes after the translation, whose offset is already in scaled pixels: 15.75 - 14 =
    // 1.75 in the example of spinner_square().
    cairo_scale(cr, zoom, zoom);
    draw_spinner(cr, spinner, turn);
    cairo_restore(cr);
}

double spinner_turn(const SpinnerRequest& spinner, gint64 elapsed_us)
{
    // 2.5 seconds at a period of 2 are 1.25 turns, which gives 0.25. Subtracting the floor keeps a
    // slightly negative time in range as well: -0.01 turns become 0.99.
    double turns = static_cast<double>(elapsed_us) / 1e6 / spinner.period;
    return turns - std::floor(turns);
}

} // namespace window
