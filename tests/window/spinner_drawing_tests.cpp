// The spinner the window draws for its page: what a page may ask for, and
// that the ring comes out where a round CSS border with a coloured top side
// would be, turned as far as the time says.

#include "window/page/spinner_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using window::SpinnerRequest;

namespace {

nlohmann::json good_request()
{
    return { { "x", 421.5 }, { "y", 471.25 }, { "size", 16 }, { "ring", 2 }, { "track", "rgb(251, 236, 232)" },
        { "arc", "rgb(217, 69, 43)" }, { "under", "rgb(255, 255, 255)" }, { "period", 0.9 } };
}

TEST(SpinnerRequest, APageMeasurementBecomesARequest)
{
    auto request = window::parse_spinner_request(good_request());
    ASSERT_TRUE(request);
    EXPECT_DOUBLE_EQ(request->x, 421.5);
    EXPECT_DOUBLE_EQ(request->y, 471.25);
    EXPECT_DOUBLE_EQ(request->size, 16);
    EXPECT_DOUBLE_EQ(request->ring, 2);
    EXPECT_DOUBLE_EQ(request->period, 0.9);
    EXPECT_NEAR(request->arc.red, 217 / 255.0, 1e-9);
    EXPECT_NEAR(request->track.blue, 232 / 255.0, 1e-9);
    EXPECT_DOUBLE_EQ(request->arc.alpha, 1);
    EXPECT_DOUBLE_EQ(request->under.green, 1);
}

TEST(SpinnerRequest, AnythingOddIsNoRequest)
{
    struct Case {
        const char* what;
        const char* key;
        nlohmann::json value; // null removes the key
    };
    const std::vector<Case> cases = {
        { "no x", "x", nullptr },
        { "x as text", "x", "421" },
        { "far off the page", "y", 1e9 },
        { "no size", "size", nullptr },
        { "empty", "size", 0 },
        { "negative", "size", -16 },
        { "huge", "size", 5000 },
        { "ring thicker than the radius", "ring", 9 },
        { "no ring", "ring", 0 },
        { "spinning absurdly fast", "period", 0.001 },
        { "never turning", "period", 0 },
        { "turning backwards", "period", -0.9 },
        { "period as text", "period", ".9s" },
        { "not a colour", "arc", "url(javascript:alert(1))" },
        { "colour as a number", "track", 0xd9452b },
        { "no colour", "track", nullptr },
        { "nothing said of the page under it", "under", nullptr },
        { "under it not a colour", "under", "card" },
    };
    for (const auto& c : cases) {
        auto request = good_request();
        if (c.value.is_null())
            request.erase(c.key);
        else
            request[c.key] = c.value;
        EXPECT_FALSE(window::parse_spinner_request(request)) << c.what;
    }
    EXPECT_FALSE(window::parse_spinner_request(nullptr)) << "null takes the spinner away";
    EXPECT_FALSE(window::parse_spinner_request(nlohmann::json::array({ 1, 2 })));
    // JSON cannot carry NaN or infinity; a double that is one still fails.
    auto infinite = good_request();
    infinite["x"] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(window::parse_spinner_request(infinite));
}

// Draws a 16 px spinner 4× magnified on white with room around it, and reads colours on the
// ring's middle line at angles measured clockwise from straight up.
class DrawnSpinner {
public:
    explicit DrawnSpinner(double turn)
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, margin, margin);
        auto request = window::parse_spinner_request(good_request());
        window::draw_spinner(cr, *request, turn);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    ~DrawnSpinner() { cairo_surface_destroy(surface_); }

    // "arc", "track" or "background".
    std::string at(double degrees_from_top, double radius_px) const
    {
        double angle = degrees_from_top * std::numbers::pi / 180;
        int x = static_cast<int>(std::lround(side / 2.0 + std::sin(angle) * radius_px * scale));
        int y = static_cast<int>(std::lround(side / 2.0 - std::cos(angle) * radius_px * scale));
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        auto pixel = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface_) + x * 4);
        int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff;
        if (red > 240 && green > 245)
            return "background";
        if (green < 120)
            return "arc";
        return "track";
    }

private:
    static constexpr double scale = 4;
    static constexpr double margin = 4; // page pixels around the 16 px box
    static constexpr int side = (16 + 2 * 4) * 4;
    cairo_surface_t* surface_;
};

TEST(SpinnerDrawing, TheArcIsTheTopQuarterTurnedByTime)
{
    struct Case {
        double turn;
        double arc_centre; // degrees clockwise from the top
    };
    for (auto c : { Case { 0, 0 }, Case { 0.25, 90 }, Case { 0.5, 180 }, Case { 0.875, 315 } }) {
        DrawnSpinner drawn(c.turn);
        SCOPED_TRACE("turn " + std::to_string(c.turn));
        // On the ring's middle line (7 px out): the arc spans 45° either side.
        EXPECT_EQ(drawn.at(c.arc_centre, 7), "arc");
        EXPECT_EQ(drawn.at(c.arc_centre - 40, 7), "arc");
        EXPECT_EQ(drawn.at(c.arc_centre + 40, 7), "arc");
        EXPECT_EQ(drawn.at(c.arc_centre - 50, 7), "track");
        EXPECT_EQ(drawn.at(c.arc_centre + 50, 7), "track");
        EXPECT_EQ(drawn.at(c.arc_centre + 180, 7), "track");
        // The ring is 2 px wide at the box's edge: nothing inside or outside it.
        EXPECT_EQ(drawn.at(c.arc_centre, 5), "background");
        EXPECT_EQ(drawn.at(c.arc_centre + 180, 5), "background");
        EXPECT_EQ(drawn.at(c.arc_centre + 90, 8.6), "background");
    }
}

TEST(SpinnerDrawing, OneTurnPerPeriod)
{
    auto request = *window::parse_spinner_request(good_request());
    EXPECT_DOUBLE_EQ(window::spinner_turn(request, 0), 0);
    EXPECT_NEAR(window::spinner_turn(request, 225'000), 0.25, 1e-9);
    EXPECT_NEAR(window::spinner_turn(request, 900'000), 0, 1e-9);
    EXPECT_NEAR(window::spinner_turn(request, 10 * 900'000 + 450'000), 0.5, 1e-9);
    request.period = 2.4; // reduced motion
    EXPECT_NEAR(window::spinner_turn(request, 600'000), 0.25, 1e-9);
}

// The square covers the page's box at any zoom and fraction of a pixel,
// one pixel more on each side.
TEST(SpinnerSquare, CoversTheBoxScaledByTheZoom)
{
    struct Case {
        double x, y, zoom;
        GdkRectangle square;
    };
    const std::vector<Case> cases = {
        { 100, 200, 1, { 99, 199, 18, 18 } },
        { 421.5, 471.25, 1, { 420, 470, 19, 19 } },
        { 421.5, 471.25, 1.1, { 462, 517, 21, 20 } },
        { 10, 10, 2, { 19, 19, 34, 34 } },
        { -4.5, 0, 1, { -6, -1, 19, 18 } },
    };
    for (const auto& c : cases) {
        auto request = *window::parse_spinner_request(good_request());
        request.x = c.x;
        request.y = c.y;
        auto square = window::spinner_square(request, c.zoom);
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " zoom " + std::to_string(c.zoom));
        EXPECT_EQ(square.x, c.square.x);
        EXPECT_EQ(square.y, c.square.y);
        EXPECT_EQ(square.width, c.square.width);
        EXPECT_EQ(square.height, c.square.height);
        EXPECT_LE(square.x, c.x * c.zoom - 1);
        EXPECT_GE(square.x + square.width, (c.x + 16) * c.zoom + 1);
    }
}

// A frame paints its whole square: the page's colour where the ring is not
// (whatever the square held before), the ring where the page's box falls.
TEST(SpinnerFrame, PaintsThePagesColourAroundTheRing)
{
    auto json = good_request();
    json["x"] = 10.5;
    json["y"] = 20;
    json["under"] = "rgb(0, 128, 0)";
    auto request = *window::parse_spinner_request(json);
    for (double zoom : { 1.0, 2.0 }) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        auto square = window::spinner_square(request, zoom);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, square.width, square.height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 1, 0, 1, 0.5); // what the square held before
        cairo_paint(cr);
        window::draw_spinner_frame(cr, request, zoom, 0);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        auto pixel = [&](int x, int y) {
            return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface)
                + y * cairo_image_surface_get_stride(surface) + x * 4);
        };
        const uint32_t green = 0xff008000;
        EXPECT_EQ(pixel(0, 0), green);
        EXPECT_EQ(pixel(square.width - 1, square.height - 1), green);
        EXPECT_EQ(pixel(square.width / 2, square.height / 2), green) << "the ring's hole";
        // The top of the ring, at its middle line: the arc, opaque.
        double centre_x = (request.x + 8) * zoom - square.x;
        double top_y = (request.y + 1) * zoom - square.y;
        uint32_t arc = pixel(static_cast<int>(centre_x), static_cast<int>(top_y));
        EXPECT_EQ(arc >> 24, 0xffu);
        EXPECT_GT((arc >> 16) & 0xff, 200u);
        EXPECT_LT((arc >> 8) & 0xff, 100u);
        // The bottom: the track.
        uint32_t track = pixel(static_cast<int>(centre_x), static_cast<int>((request.y + 15) * zoom - square.y));
        EXPECT_GT((track >> 8) & 0xff, 200u);
        EXPECT_GT((track >> 16) & 0xff, 240u);
        cairo_surface_destroy(surface);
    }
}

} // namespace
