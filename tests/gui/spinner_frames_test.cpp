// The spinner's frames as the window really shows them, read back from the
// X server: the page's ring look over the page's own pixels, turning, drawn
// without waking GTK's frame clock every frame, and over the new pixels when
// the page changes under it.

#include "harness.h"

#include "platform/gtk/window_insides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

using namespace kestrum_test;

namespace {

struct Rgb {
    int r, g, b;
};

// The window's pixels over the spinner widget, as the X server holds them.
class SpinnerPixels {
public:
    explicit SpinnerPixels(GtkWidget* spinner)
    {
        GtkWidget* toplevel = gtk_widget_get_toplevel(spinner);
        gtk_widget_translate_coordinates(spinner, toplevel, 0, 0, &x_, &y_);
        width_ = gtk_widget_get_allocated_width(spinner);
        height_ = gtk_widget_get_allocated_height(spinner);
        pixbuf_ = gdk_pixbuf_get_from_window(gtk_widget_get_window(toplevel), x_, y_, width_, height_);
    }
    ~SpinnerPixels()
    {
        if (pixbuf_)
            g_object_unref(pixbuf_);
    }
    SpinnerPixels(const SpinnerPixels&) = delete;
    SpinnerPixels& operator=(const SpinnerPixels&) = delete;

    bool read() const { return pixbuf_ && gdk_pixbuf_get_width(pixbuf_) == width_; }
    Rgb at(int x, int y) const
    {
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_)
            + x * gdk_pixbuf_get_n_channels(pixbuf_);
        return { p[0], p[1], p[2] };
    }
    // The accent arc's pixels (strongly red) and their angle around the
    // centre, in degrees; nothing when there are too few to be a quarter.
    std::optional<double> arc_angle() const
    {
        double sx = 0, sy = 0;
        int count = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                auto c = at(x, y);
                if (c.r > 170 && c.g < 140 && c.b < 140) {
                    double dx = x + 0.5 - width_ / 2.0, dy = y + 0.5 - height_ / 2.0;
                    double length = std::hypot(dx, dy);
                    if (length > 0) {
                        sx += dx / length;
                        sy += dy / length;
                        ++count;
                    }
                }
            }
        }
        if (count < 6)
            return std::nullopt;
        return std::atan2(sy, sx) * 180 / std::numbers::pi;
    }
    Rgb corner() const { return at(0, 0); }

private:
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    GdkPixbuf* pixbuf_ = nullptr;
};

class SpinnerFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = &t.open_main_window();
        ASSERT_TRUE(pump_until([&] {
            const auto& s = spinner();
            return s.request() && gtk_widget_get_mapped(s.spinner_widget()) && s.turning() && s.frames_drawn() > 5;
        })) << "the window draws the splash's spinner";
        // The card's entrance is over.
        pump_for(1200ms);
    }
    const platform::PageSpinner& spinner() const { return *platform::insides(*window).spinner; }
    GtkWidget* spinner_widget() const { return spinner().spinner_widget(); }

    TestApp t;
    platform::Window* window = nullptr;
};

TEST_F(SpinnerFrames, TheWindowShowsTheRingTurningOverThePage)
{
    std::optional<double> first;
    {
        SpinnerPixels pixels(spinner_widget());
        ASSERT_TRUE(pixels.read());
        first = pixels.arc_angle();
        ASSERT_TRUE(first) << "the accent quarter is on screen";
        // The ring sits on the card: its corners are the card's white, as
        // the page shows it now that its entrance is over.
        auto corner = pixels.corner();
        EXPECT_TRUE(corner.r >= 253 && corner.g >= 253 && corner.b >= 253) << corner.r << "," << corner.g << "," << corner.b;
    }
    // A turn takes 0.9 s: a tenth of a second later the quarter has moved.
    int moved = 0;
    double previous = *first;
    for (int i = 0; i < 5; ++i) {
        pump_for(110ms);
        SpinnerPixels pixels(spinner_widget());
        ASSERT_TRUE(pixels.read());
        auto angle = pixels.arc_angle();
        ASSERT_TRUE(angle);
        double step = std::remainder(*angle - previous, 360.0);
        if (std::abs(step) > 10)
            ++moved;
        previous = *angle;
    }
    EXPECT_GE(moved, 4) << "the ring turns in the window's pixels";
}

TEST_F(SpinnerFrames, TurnsWithoutWakingTheWindowsFrameClockEachFrame)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(spinner_widget());
    ASSERT_NE(clock, nullptr);
    int updates = 0;
    gulong id = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](int* count) { ++*count; }), &updates);
    auto frames = spinner().frames_drawn();
    pump_for(1000ms);
    g_signal_handler_disconnect(clock, id);
    EXPECT_GT(spinner().frames_drawn(), frames + 30) << "about sixty frames a second";
    EXPECT_LT(updates, 10) << "the frame clock ran for the spinner";
}

TEST_F(SpinnerFrames, ThePagesNewPixelsUnderTheRingShow)
{
    t.eval("document.querySelector('.card').style.background = 'rgb(0, 128, 0)'; 0");
    Rgb corner {};
    // Read several times: one frame with the old white would be a stale frame.
    int green_reads = 0;
    EXPECT_TRUE(pump_until([&] {
        SpinnerPixels pixels(spinner_widget());
        if (!pixels.read())
            return false;
        corner = pixels.corner();
        bool green = corner.r < 30 && corner.g > 100 && corner.b < 30;
        green_reads = green ? green_reads + 1 : 0;
        return green_reads >= 5 && pixels.arc_angle().has_value();
    }, 5s)) << "corner " << corner.r << "," << corner.g << "," << corner.b;
}

} // namespace
