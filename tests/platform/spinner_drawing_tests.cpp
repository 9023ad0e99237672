// The spinner the window draws for its page: what a page may ask for, and
// that the ring comes out where a round CSS border with a coloured top side
// would be, turned as far as the time says.

#include "platform/gtk/spinner_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using platform::SpinnerRequest;

namespace {

nlohmann::json good_request()
{
    return { { "x", 421.5 }, { "y", 471.25 }, { "size", 16 }, { "ring", 2 }, { "track", "rgb(251, 236, 232)" },
        { "arc", "rgb(217, 69, 43)" }, { "period", 0.9 } };
}

TEST(SpinnerRequest, APageMeasurementBecomesARequest)
{
    auto request = platform::parse_spinner_request(good_request());
    ASSERT_TRUE(request);
    EXPECT_DOUBLE_EQ(request->x, 421.5);
    EXPECT_DOUBLE_EQ(request->y, 471.25);
    EXPECT_DOUBLE_EQ(request->size, 16);
    EXPECT_DOUBLE_EQ(request->ring, 2);
    EXPECT_DOUBLE_EQ(request->period, 0.9);
    EXPECT_NEAR(request->arc.red, 217 / 255.0, 1e-9);
    EXPECT_NEAR(request->track.blue, 232 / 255.0, 1e-9);
    EXPECT_DOUBLE_EQ(request->arc.alpha, 1);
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
    };
    for (const auto& c : cases) {
        auto request = good_request();
        if (c.value.is_null())
            request.erase(c.key);
        else
            request[c.key] = c.value;
        EXPECT_FALSE(platform::parse_spinner_request(request)) << c.what;
    }
    EXPECT_FALSE(platform::parse_spinner_request(nullptr)) << "null takes the spinner away";
    EXPECT_FALSE(platform::parse_spinner_request(nlohmann::json::array({ 1, 2 })));
    // JSON cannot carry NaN or infinity; a double that is one still fails.
    auto infinite = good_request();
    infinite["x"] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(platform::parse_spinner_request(infinite));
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
        auto request = platform::parse_spinner_request(good_request());
        platform::draw_spinner(cr, *request, turn);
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
    auto request = *platform::parse_spinner_request(good_request());
    EXPECT_DOUBLE_EQ(platform::spinner_turn(request, 0), 0);
    EXPECT_NEAR(platform::spinner_turn(request, 225'000), 0.25, 1e-9);
    EXPECT_NEAR(platform::spinner_turn(request, 900'000), 0, 1e-9);
    EXPECT_NEAR(platform::spinner_turn(request, 10 * 900'000 + 450'000), 0.5, 1e-9);
    request.period = 2.4; // reduced motion
    EXPECT_NEAR(platform::spinner_turn(request, 600'000), 0.25, 1e-9);
}

} // namespace
