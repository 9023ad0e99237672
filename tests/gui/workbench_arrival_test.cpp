// The way from the program's own page to the workbench, as the screen shows
// it: the splash is seen before the workbench page, however soon the engine
// announces it, and stays, its spinner turning, until the workbench page has
// painted, however long that page keeps its process busy first.

#include "confinement_support.h"
#include "harness.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include "platform/gtk/window_insides.h"

#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <string>
#include <vector>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

// What the window shows, read back from the display.
enum class Seen { nothing, splash, workbench };

const char* name_of(Seen seen)
{
    switch (seen) {
    case Seen::nothing:
        return "nothing";
    case Seen::splash:
        return "splash";
    case Seen::workbench:
        return "workbench";
    }
    return "?";
}

// The workbench page's bar is its own green; a window of one colour shows
// nothing; anything else is the splash (its grid, its card and its tile).
Seen read_window(GtkWidget* window)
{
    GdkWindow* drawn = gtk_widget_get_window(window);
    int width = gdk_window_get_width(drawn), height = gdk_window_get_height(drawn);
    platform::GObjectPtr<GdkPixbuf> pixels
        = platform::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(drawn, 0, 0, width, height));
    if (!pixels)
        return Seen::nothing;
    const guchar* data = gdk_pixbuf_get_pixels(pixels.get());
    int stride = gdk_pixbuf_get_rowstride(pixels.get()), channels = gdk_pixbuf_get_n_channels(pixels.get());
    const guchar* first = data;
    bool uniform = true;
    for (int y = 0; y < gdk_pixbuf_get_height(pixels.get()); y += 4) {
        for (int x = 0; x < gdk_pixbuf_get_width(pixels.get()); x += 4) {
            const guchar* p = data + y * stride + x * channels;
            if (std::abs(p[0] - 51) < 8 && std::abs(p[1] - 170) < 8 && std::abs(p[2] - 102) < 8)
                return Seen::workbench;
            if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2])
                uniform = false;
        }
    }
    return uniform ? Seen::nothing : Seen::splash;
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

    std::vector<Seen> seen;
    bool spinner_while_busy = false;
    ASSERT_TRUE(pump_until([&] {
        Seen now = read_window(window);
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
        bool committed = parts().committed_page && parts().committed_page->href() == workbench_page;
        if (committed && now == Seen::splash && parts().spinner->request())
            spinner_while_busy = true;
        return now == Seen::workbench;
    }, 30s)) << "the workbench page never showed";

    std::string order;
    for (Seen each : seen)
        order += std::string(name_of(each)) + " ";
    // Before the first page the window is its background alone; after it,
    // never: the splash, then the workbench.
    ASSERT_GE(seen.size(), 2u) << order;
    EXPECT_EQ(seen.back(), Seen::workbench) << order;
    EXPECT_EQ(seen[seen.size() - 2], Seen::splash) << order;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Seen::splash), 1) << order;
    EXPECT_TRUE(spinner_while_busy) << "the splash's spinner stays while the workbench page is busy";
    EXPECT_TRUE(pump_until([&] { return !parts().spinner->request(); }, 5s))
        << "and goes once the workbench page shows";
}
