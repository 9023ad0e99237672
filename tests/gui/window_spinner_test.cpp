// The splash's spinner drawn by the window over the page: where the page's
// own ring would be, in its look and period, hidden with the status card,
// scaled with the zoom, gone with the page, and never drawn for a page that
// is not the program's own.

#include "harness.h"

#include "support/temp_dir.h"

#include "window/chrome/window_actions.h"
#include "window/window_insides.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

using namespace kestrum_test;
using namespace test_support;

namespace {

// The page's own spinner: its box's centre and layout size, and whether its
// ring shows and turns.
constexpr const char* read_page_spinner = R"JS((() => {
  const spinner = document.querySelector('.spinner');
  const box = spinner.getBoundingClientRect();
  const style = getComputedStyle(spinner);
  const turning = document.getAnimations().filter(a => a.animationName === 'kr-spin' && a.playState === 'running');
  return JSON.stringify({
    centreX: box.left + box.width / 2,
    centreY: box.top + box.height / 2,
    size: spinner.offsetWidth,
    visibility: style.visibility,
    turning: turning.length,
    handedOver: document.documentElement.classList.contains('window-spinner'),
  });
})())JS";

nlohmann::json page_spinner(TestApp& t)
{
    return nlohmann::json::parse(nlohmann::json::parse(t.eval(read_page_spinner)).get<std::string>());
}

class WindowSpinner : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = &t.open_main_window();
        ASSERT_TRUE(pump_until([&] { return drawn(); })) << "the window draws the splash's spinner";
    }
    window::WindowInsides& parts() const { return window::insides(*window); }
    const window::PageSpinner& spinner() const { return *parts().spinner; }
    bool drawn() const
    {
        return spinner().request() && gtk_widget_get_mapped(spinner().spinner_widget()) && spinner().turning();
    }
    bool gone() const { return !spinner().request() && !gtk_widget_get_mapped(spinner().spinner_widget()) && !spinner().turning(); }
    // Where the spinner widget sits on the page, in the window's pixels.
    GdkRectangle placed() const
    {
        GdkRectangle at {};
        gtk_widget_translate_coordinates(spinner().spinner_widget(), parts().page_area(), 0, 0, &at.x, &at.y);
        at.width = gtk_widget_get_allocated_width(spinner().spinner_widget());
        at.height = gtk_widget_get_allocated_height(spinner().spinner_widget());
        return at;
    }
    // Numbered above anything the program sends, so that the answer to the
    // page's own request, arriving late, cannot replace it.
    void apply(const std::string& state_json)
    {
        t.eval("window.krSplash.apply(Object.assign(" + state_json + ", { seq: " + std::to_string(++seq) + " })); 0");
    }
    int seq = 1000000;

    TestApp t;
    window::Window* window = nullptr;
};

TEST_F(WindowSpinner, TakesThePagesPlaceLookAndPeriodAndThePageStopsItsOwn)
{
    // Once the page has handed it over and the layout has settled, the
    // request is the page's box and the widget covers it, one pixel wider
    // on each side for the edges.
    nlohmann::json page;
    std::string seen;
    ASSERT_TRUE(pump_until([&] {
        page = page_spinner(t);
        const auto& request = spinner().request();
        auto at = placed();
        seen = page.dump() + " placed " + std::to_string(at.x) + "," + std::to_string(at.y);
        return page["handedOver"] == true && request
            && std::abs(request->x + request->size / 2 - page["centreX"].get<double>()) < 0.01
            && std::abs(request->y + request->size / 2 - page["centreY"].get<double>()) < 0.01
            && at.x == static_cast<int>(std::floor(request->x)) - 1 && at.y == static_cast<int>(std::floor(request->y)) - 1;
    })) << seen;
    const auto& request = *spinner().request();
    EXPECT_EQ(page["size"], 16);
    EXPECT_DOUBLE_EQ(request.size, 16);
    EXPECT_DOUBLE_EQ(request.ring, 2);
    EXPECT_DOUBLE_EQ(request.period, 0.9);
    // The stylesheet's accent and accent wash.
    EXPECT_NEAR(request.arc.red * 255, 0xd9, 0.01);
    EXPECT_NEAR(request.arc.green * 255, 0x45, 0.01);
    EXPECT_NEAR(request.track.red * 255, 0xfb, 0.01);
    EXPECT_NEAR(request.track.blue * 255, 0xe8, 0.01);
    auto at = placed();
    EXPECT_GE(at.width, 18);
    EXPECT_LE(at.width, 19);

    // The page's ring neither shows nor turns; the window's does.
    EXPECT_EQ(page["visibility"], "hidden");
    EXPECT_EQ(page["turning"], 0);
    auto frames = spinner().frames_drawn();
    pump_for(300ms);
    EXPECT_GT(spinner().frames_drawn(), frames + 5);
}

TEST_F(WindowSpinner, GoesWithTheStatusCardAndComesBackWithIt)
{
    apply(R"({"kind":"error","text":"找不到引擎","detail":"/tmp/x.log"})");
    EXPECT_TRUE(pump_until([&] { return gone(); })) << "no spinner over the error card";

    apply(R"({"kind":"status","text":"正在重试","detail":"正在重新启动本地引擎…"})");
    EXPECT_TRUE(pump_until([&] { return drawn(); }));
    // The card has another height now: the spinner follows it, once the
    // page has sent the placement of its new layout.
    nlohmann::json page;
    EXPECT_TRUE(pump_until([&] {
        page = page_spinner(t);
        return spinner().request() && std::abs(spinner().request()->y + 8 - page["centreY"].get<double>()) < 0.01;
    })) << page.dump() << " request y " << (spinner().request() ? spinner().request()->y : -1);
}

TEST_F(WindowSpinner, FollowsTheZoomAndTheWindowSize)
{
    window::zoom_in(*window);
    double zoom = webkit_web_view_get_zoom_level(parts().web_view);
    ASSERT_GT(zoom, 1.0);
    // The page's box in its own (zoomed) pixels, times the zoom, is where the widget goes.
    std::string seen;
    EXPECT_TRUE(pump_until([&] {
        auto page = page_spinner(t);
        const auto& request = spinner().request();
        seen = page.dump() + (request ? " x " + std::to_string(request->x) : " none") + " placed "
            + std::to_string(placed().x) + " " + std::to_string(placed().width);
        return request && std::abs(request->x + 8 - page["centreX"].get<double>()) < 0.01
            && placed().x == static_cast<int>(std::floor(request->x * zoom)) - 1
            && placed().width >= static_cast<int>(16 * zoom) + 2;
    })) << seen << " zoom " << zoom;

    window::reset_zoom(*window);
    int wide = gtk_widget_get_allocated_width(parts().page_area());
    gtk_window_resize(parts().gtk_window, wide == 1000 ? 1100 : 1000, 700);
    EXPECT_TRUE(pump_until([&] {
        auto page = page_spinner(t);
        const auto& request = spinner().request();
        seen = page.dump() + (request ? " x " + std::to_string(request->x) : " none") + " placed "
            + std::to_string(placed().x) + " " + std::to_string(gtk_widget_get_allocated_width(parts().page_area()));
        return request && std::abs(request->x + 8 - page["centreX"].get<double>()) < 0.01
            && std::abs(request->y + 8 - page["centreY"].get<double>()) < 0.01
            && placed().x == static_cast<int>(std::floor(request->x)) - 1
            && gtk_widget_get_allocated_width(parts().page_area()) != wide;
    })) << seen;
}

// The desktop's "no animations" reaches the page as reduced motion; the
// stylesheet's slower turn reaches the window through the page.
TEST_F(WindowSpinner, TurnsAsSlowlyAsThePageWhenTheUserPrefersReducedMotion)
{
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    window->reload();
    bool slowed = pump_until([&] { return spinner().request() && spinner().request()->period == 2.4; });
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_TRUE(slowed) << "period " << (spinner().request() ? spinner().request()->period : -1);

    window->reload();
    EXPECT_TRUE(pump_until([&] { return spinner().request() && spinner().request()->period == 0.9; }));
}

TEST_F(WindowSpinner, IsOnlyEverDrawnForTheProgramsOwnPage)
{
    // A workbench page (the same origin rules as any 127.0.0.1 page) asks
    // for the spinner through the bridge's channel directly.
    TempDir site;
    std::ofstream(site.path() / "page.html") << "<!doctype html><body>workbench</body>";
    LocalWebServer server { site.path() };
    t.eval("location.href = " + js_string(server.url("/page.html")) + "; 0");
    ASSERT_TRUE(t.wait_for_load());
    EXPECT_TRUE(pump_until([&] { return gone(); })) << "the splash's spinner goes once the page replacing it shows";

    t.eval(R"JS(window.answer = '';
      window.webkit.messageHandlers.__shell_bridge__.postMessage(JSON.stringify({ command: 'window.spinner',
        args: { x: 10, y: 10, size: 200, ring: 50, track: 'red', arc: 'black', period: 0.2 } }))
        .then(() => { window.answer = 'drawn'; }, (e) => { window.answer = 'refused: ' + e.message; }); 0)JS");
    std::string answer;
    ASSERT_TRUE(pump_until([&] {
        answer = t.eval("window.answer");
        return answer != "\"\"";
    }));
    EXPECT_EQ(answer, "\"refused: command refused\"");
    pump_for(200ms);
    EXPECT_TRUE(gone());
}

TEST_F(WindowSpinner, APageProcessThatDiesTakesItsSpinnerAlong)
{
    webkit_web_view_terminate_web_process(parts().web_view);
    EXPECT_TRUE(pump_until([&] { return !spinner().request(); }));
    // The splash loaded again in a new page process places it again.
    window->reload();
    EXPECT_TRUE(pump_until([&] { return drawn(); }));
}

} // namespace
