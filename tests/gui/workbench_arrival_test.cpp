// The way from the program's own page to the workbench, as the screen shows
// it: the splash is seen before the workbench page, however soon the engine
// announces it, and stays, its spinner turning, until the workbench page has
// painted, however long that page keeps its process busy first.

#include "confinement_support.h"
#include "harness.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/window_sight.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <gdk/gdk.h>

#include <string>
#include <vector>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

test_support::Sight read_window(GtkWidget* window)
{
    GdkWindow* drawn = gtk_widget_get_window(window);
    auto pixels = platform::GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_window(drawn, 0, 0, gdk_window_get_width(drawn), gdk_window_get_height(drawn)));
    if (!pixels)
        return test_support::Sight::nothing;
    const guchar* data = gdk_pixbuf_get_pixels(pixels.get());
    int stride = gdk_pixbuf_get_rowstride(pixels.get()), channels = gdk_pixbuf_get_n_channels(pixels.get());
    return test_support::sight_of(gdk_pixbuf_get_width(pixels.get()), gdk_pixbuf_get_height(pixels.get()), [&](int x, int y) {
        const guchar* p = data + y * stride + x * channels;
        return std::uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
    });
}

class WorkbenchArrival : public ::testing::Test {
protected:
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(workbench.port()) + path; }
    window::WindowInsides& parts() { return window::insides(*t.main_window()); }

    TempDir data;
    EnvGuard data_home { "XDG_DATA_HOME", data.path().string() };
    TempDir site;
    FixtureServer workbench { { "serve", site.path().string() } };
    TestApp t;
};

} // namespace

TEST_F(WorkbenchArrival, TheSplashShowsFirstAndStaysUntilABusyWorkbenchPagePaints)
{
    t.open_main_window();
    // As an engine that announces at once: the workbench is asked for the
    // moment the window exists; its page keeps its process busy 3 s before
    // anything of it can paint.
    const std::string workbench_page = url("/heavy?ms=3000");
    t.main_window()->navigate(*url::parse(workbench_page));
    GtkWidget* window = GTK_WIDGET(parts().gtk_window);

    std::vector<test_support::Sight> seen;
    bool spinner_while_busy = false;
    ASSERT_TRUE(pump_until([&] {
        auto now = read_window(window);
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
        bool committed = parts().committed_page && parts().committed_page->href() == workbench_page;
        if (committed && now == test_support::Sight::splash && parts().spinner->request())
            spinner_while_busy = true;
        return now == test_support::Sight::workbench;
    })) << "the workbench page never showed";

    const std::string order = test_support::sights_text(seen);
    // Before the first page the window is its background alone; after it,
    // never: the splash, then the workbench.
    ASSERT_GE(seen.size(), 2u) << order;
    EXPECT_EQ(seen.back(), test_support::Sight::workbench) << order;
    EXPECT_EQ(seen[seen.size() - 2], test_support::Sight::splash) << order;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), test_support::Sight::splash), 1) << order;
    EXPECT_TRUE(spinner_while_busy) << "the splash's spinner stays while the workbench page is busy";
    EXPECT_TRUE(pump_until([&] { return !parts().spinner->request(); }))
        << "and goes once the workbench page shows";

    // The next busy page leaves the workbench's frame, with no clock over it.
    const std::string next_page = url("/heavy?ms=1500&next");
    t.main_window()->navigate(*url::parse(next_page));
    ASSERT_TRUE(pump_until([&] { return parts().committed_page && parts().committed_page->href() == next_page; }));
    EXPECT_FALSE(parts().left_clock->shown());
}

namespace {

// m:ss as seconds; -1 for anything else.
int seconds_of(const std::string& clock)
{
    auto colon = clock.find(':');
    if (colon == std::string::npos || colon == 0 || clock.size() != colon + 3)
        return -1;
    return std::stoi(clock.substr(0, colon)) * 60 + std::stoi(clock.substr(colon + 1));
}

} // namespace

// A workbench page that commits at once and then keeps arriving, never
// painting: WebKit keeps the splash's last frame, and over it the clock
// counts on from where it was, never back, and the detail line says the
// page is still arriving. What the screen shows of the clock changes.
TEST_F(WorkbenchArrival, TheSplashClockCountsOnWhileTheWorkbenchPageKeepsArriving)
{
    t.open_main_window([](window::WindowSettings& settings) {
        settings.page_answer_wait = std::chrono::milliseconds(1500);
        settings.page_still_arriving_after = std::chrono::milliseconds(1000);
    });
    ASSERT_TRUE(pump_until([&] { return parts().may_load_web_pages(); }));
    ASSERT_TRUE(pump_until([&] { return t.eval("document.getElementById('elapsed').textContent") == "\"0:02\""; }));
    auto box = nlohmann::json::parse(t.eval("(() => { const r = document.getElementById('elapsed').getBoundingClientRect();"
                                             " return [r.left, r.top, r.width, r.height]; })()"));
    GtkWidget* view = GTK_WIDGET(parts().web_view);
    auto clock_pixels = [&] {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(view, GTK_WIDGET(parts().gtk_window), int(box[0]), int(box[1]), &x, &y);
        GdkWindow* drawn = gtk_widget_get_window(GTK_WIDGET(parts().gtk_window));
        auto pixels = platform::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(drawn, x, y, int(box[2]) + 1, int(box[3]) + 1));
        return pixels ? std::string(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixels.get())),
                            gdk_pixbuf_get_byte_length(pixels.get()))
                      : std::string();
    };

    const std::string page = url("/flow?gap=0.3");
    t.main_window()->navigate(*url::parse(page));
    ASSERT_TRUE(pump_until([&] { return parts().committed_page && parts().committed_page->href() == page; }));

    // Ends once the screen's clock has changed three times.
    int lowest = 2;
    std::vector<std::string> drawn;
    pump_until([&] {
        lowest = std::min(lowest, seconds_of(parts().left_clock->shown_clock()));
        auto pixels = clock_pixels();
        if (drawn.empty() || drawn.back() != pixels)
            drawn.push_back(pixels);
        return drawn.size() >= 4;
    });
    EXPECT_GE(drawn.size(), 4u) << "the screen's clock stood still";
    EXPECT_GE(lowest, 2) << "the clock went back";
    EXPECT_EQ(parts().left_clock->shown_detail(), "工作台页面仍在传输…");
    EXPECT_EQ(t.current_uri(), page);
}

// A page that arrives in small pieces is not committed until WebKit has its
// first 512 bytes: the splash is still the page, and its own detail line
// says that the workbench page is still arriving.
TEST_F(WorkbenchArrival, TheSplashSaysTheWorkbenchPageIsStillArriving)
{
    t.open_main_window([](window::WindowSettings& settings) {
        settings.page_answer_wait = std::chrono::milliseconds(1500);
        settings.page_still_arriving_after = std::chrono::milliseconds(1000);
    });
    ASSERT_TRUE(pump_until([&] { return parts().may_load_web_pages(); }));
    const std::string page = url("/drip?gap=0.5&count=12&lead=0&size=16");
    t.main_window()->navigate(*url::parse(page));
    EXPECT_TRUE(pump_until([&] {
        return t.eval("document.getElementById('status-detail').textContent") == "\"工作台页面仍在传输…\"";
    })) << t.eval("document.getElementById('status-detail').textContent");
    EXPECT_FALSE(parts().committed_page && parts().committed_page->href() == page) << "the page was in before its pieces";
    EXPECT_TRUE(pump_until([&] { return t.eval("document.URL === " + js_string(page) + " && !!document.getElementById('end')") == "true"; }));
}
