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

#include "platform/gtk/window_insides.h"

#include <gtest/gtest.h>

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
    platform::WindowInsides& parts() { return platform::insides(*t.main_window()); }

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
    }, 30s)) << "the workbench page never showed";

    const std::string order = test_support::sights_text(seen);
    // Before the first page the window is its background alone; after it,
    // never: the splash, then the workbench.
    ASSERT_GE(seen.size(), 2u) << order;
    EXPECT_EQ(seen.back(), test_support::Sight::workbench) << order;
    EXPECT_EQ(seen[seen.size() - 2], test_support::Sight::splash) << order;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), test_support::Sight::splash), 1) << order;
    EXPECT_TRUE(spinner_while_busy) << "the splash's spinner stays while the workbench page is busy";
    EXPECT_TRUE(pump_until([&] { return !parts().spinner->request(); }, 5s))
        << "and goes once the workbench page shows";
}
