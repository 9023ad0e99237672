// The spinner's frames as the screen shows them: the page's ring look over
// the page's colour, turning, a frame repainting the spinner's square alone
// and never the page, and the page's new colour under it when that changes.
// tests/gui/spinner_screens.sh runs these on screens of depth 16, 24 and 30,
// at scale 2, and under a headless Wayland compositor.

#include "harness.h"

#include "support/temp_dir.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

using namespace kestrum_test;

namespace {

struct Rgb {
    int r, g, b;
};

bool on_x11()
{
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gdk_display_get_default());
#else
    return false;
#endif
}

// The whole screen as the display server shows it: the X server's root
// window, or the compositor's output through its screenshooter.
GdkPixbuf* read_screen()
{
    if (on_x11()) {
        GdkWindow* root = gdk_get_default_root_window();
        return gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    }
    test_support::TempDir folder;
    gchar* argv[] = { const_cast<gchar*>("weston-screenshooter"), nullptr };
    gint status = -1;
    if (!g_spawn_sync(folder.path().c_str(), argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
            &status, nullptr)
        || status != 0)
        return nullptr;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().extension() == ".png")
            return gdk_pixbuf_new_from_file(entry.path().c_str(), nullptr);
    return nullptr;
}

// The screen's pixels over the spinner's square.
class SpinnerPixels {
public:
    explicit SpinnerPixels(GtkWidget* spinner)
    {
        int scale = gtk_widget_get_scale_factor(spinner);
        GtkWidget* toplevel = gtk_widget_get_toplevel(spinner);
        int x = 0, y = 0, origin_x = 0, origin_y = 0;
        gtk_widget_translate_coordinates(spinner, toplevel, 0, 0, &x, &y);
        // Under Wayland the window fills the output (see SetUp).
        if (on_x11())
            gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
        x_ = (origin_x + x) * scale;
        y_ = (origin_y + y) * scale;
        width_ = gtk_widget_get_allocated_width(spinner) * scale;
        height_ = gtk_widget_get_allocated_height(spinner) * scale;
        screen_ = read_screen();
    }
    ~SpinnerPixels()
    {
        if (screen_)
            g_object_unref(screen_);
    }
    SpinnerPixels(const SpinnerPixels&) = delete;
    SpinnerPixels& operator=(const SpinnerPixels&) = delete;

    bool read() const
    {
        return screen_ && width_ > 0 && x_ >= 0 && y_ >= 0 && x_ + width_ <= gdk_pixbuf_get_width(screen_)
            && y_ + height_ <= gdk_pixbuf_get_height(screen_);
    }
    Rgb at(int x, int y) const
    {
        const guchar* p = gdk_pixbuf_get_pixels(screen_) + (y_ + y) * gdk_pixbuf_get_rowstride(screen_)
            + (x_ + x) * gdk_pixbuf_get_n_channels(screen_);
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
    GdkPixbuf* screen_ = nullptr;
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
        if (!on_x11()) {
            // A Wayland client cannot learn where its window is: full screen,
            // it is at the output's corner.
            GtkWindow* toplevel = GTK_WINDOW(gtk_widget_get_toplevel(spinner_widget()));
            gtk_window_fullscreen(toplevel);
            ASSERT_TRUE(pump_until([&] {
                GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(toplevel));
                return (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN) && spinner().frames_drawn() > 5;
            }));
            // The page lays itself out for the new size and says where the spinner went.
            pump_for(500ms);
        }
    }
    const window::PageSpinner& spinner() const { return *window::insides(*window).spinner; }
    GtkWidget* spinner_widget() const { return spinner().spinner_widget(); }

    TestApp t;
    window::Window* window = nullptr;
};

TEST_F(SpinnerFrames, TheScreenShowsTheRingTurningOverThePage)
{
    // On the screen spinner_screens.sh asked for, when it did.
    if (const char* depth = g_getenv("KESTRUM_TEST_SCREEN_DEPTH")) {
        EXPECT_EQ(gdk_visual_get_depth(gtk_widget_get_visual(spinner_widget())), std::stoi(depth));
    }
    if (const char* scale = g_getenv("KESTRUM_TEST_SCREEN_SCALE")) {
        EXPECT_EQ(gtk_widget_get_scale_factor(spinner_widget()), std::stoi(scale));
    }
    std::optional<double> first;
    {
        SpinnerPixels pixels(spinner_widget());
        ASSERT_TRUE(pixels.read());
        first = pixels.arc_angle();
        ASSERT_TRUE(first) << "the accent quarter is on screen";
        // The ring sits on the card: its corners are the card's white.
        auto corner = pixels.corner();
        EXPECT_TRUE(corner.r >= 253 && corner.g >= 253 && corner.b >= 253) << corner.r << "," << corner.g << "," << corner.b;
    }
    // A turn takes 0.9 s: a tenth of a second later the quarter has moved.
    // (A compositor's screenshot takes its own time: the reads are apart by
    // more, and the quarter is only asked to have moved.)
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
    EXPECT_GE(moved, on_x11() ? 4 : 3) << "the ring turns on the screen";
}

TEST_F(SpinnerFrames, AFrameRepaintsTheSquareAloneNeverThePage)
{
    if (!on_x11())
        GTEST_SKIP() << "only X11 gives the square a window of its own";
    ASSERT_TRUE(gdk_window_has_native(gtk_widget_get_window(spinner_widget())));
    GtkWidget* page = GTK_WIDGET(window::insides(*window).web_view);
    // The tile's entrance, which the page draws every frame, is over.
    ASSERT_TRUE(pump_until([&] {
        return t.eval("document.getAnimations().filter(a => a.animationName === 'kr-tile-enter'"
                      " && a.playState === 'running').length") == "0";
    }));
    int page_draws = 0;
    gulong id = g_signal_connect_swapped(page, "draw", G_CALLBACK(+[](int* count) { ++*count; }), &page_draws);
    auto frames = spinner().frames_drawn();
    pump_for(1000ms);
    g_signal_handler_disconnect(page, id);
    EXPECT_GT(spinner().frames_drawn(), frames + 30) << "about sixty frames a second";
    EXPECT_LT(page_draws, 10) << "the page was drawn again for the spinner's frames";
}

TEST_F(SpinnerFrames, ThePagesNewColourUnderTheRingShows)
{
#if defined(__SANITIZE_ADDRESS__)
    // Known fault, open: in the sanitizer build (Debug, AddressSanitizer) the
    // ring keeps the old colour under it after the page's change. The
    // ordinary build checks it.
    GTEST_SKIP() << "the colour under the ring does not follow the page in the sanitizer build";
#endif
    // Known fault, open: on a 30-bit screen (WebKitGTK 2.50.6) the page's new
    // colour never reaches the window; the page sends no new placement. The
    // other screens check it.
    if (gdk_visual_get_depth(gdk_screen_get_system_visual(gdk_screen_get_default())) == 30)
        GTEST_SKIP() << "the colour under the ring does not follow the page on a 30-bit screen";
    t.eval("document.querySelector('.card').style.background = 'rgb(0, 128, 0)'; 0");
    Rgb corner {};
    // Read several times: one frame with the old white would be a stale frame.
    int green_reads = 0;
    EXPECT_TRUE(pump_until([&] {
        SpinnerPixels pixels(spinner_widget());
        if (!pixels.read())
            return false;
        corner = pixels.corner();
        bool green = corner.r < 30 && corner.g > 100 && corner.g < 150 && corner.b < 30;
        green_reads = green ? green_reads + 1 : 0;
        return green_reads >= (on_x11() ? 5 : 2) && pixels.arc_angle().has_value();
    })) << "corner " << corner.r << "," << corner.g << "," << corner.b;
}

} // namespace
