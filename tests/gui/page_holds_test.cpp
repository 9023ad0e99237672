// The workbench may lock the pointer (orbiting its 3D view) and show an
// element on the whole screen, on the user's click; Esc gives both back, and
// a note says so while they hold. Without an activation of the user's, or
// on another page, both are refused; each decision is logged.

#include "harness.h"
#include "window_input.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

// A 3D view over the whole page that, clicked, asks for what `ask` names,
// and writes down what became of it.
constexpr const char* view_page = R"(<!doctype html><meta charset=utf-8><body style="margin:0">
<canvas id=view style="display:block;width:100vw;height:100vh"></canvas><script>
window.seen = [];
window.ask = '';
document.addEventListener('pointerlockchange', () => seen.push(document.pointerLockElement ? 'locked' : 'released'));
document.addEventListener('pointerlockerror', () => seen.push('lock refused'));
document.addEventListener('fullscreenchange', () => seen.push(document.fullscreenElement ? 'full' : 'windowed'));
view.addEventListener('click', () => {
  if (ask == 'lock') view.requestPointerLock();
  if (ask == 'full') view.requestFullscreen().catch(e => seen.push('full refused: ' + e.message));
});
// A page that would keep the pointer: it asks again once Esc has given it back.
addEventListener('keyup', e => { if (e.key == 'Escape' && window.relock) view.requestPointerLock(); });
</script></body>)";

// The same listeners and click, set up in a page that is not the workbench.
constexpr const char* listeners = R"(window.seen = [];
document.addEventListener('pointerlockchange', () => seen.push(document.pointerLockElement ? 'locked' : 'released'));
document.addEventListener('pointerlockerror', () => seen.push('lock refused'));
document.addEventListener('fullscreenchange', () => seen.push(document.fullscreenElement ? 'full' : 'windowed'));
document.addEventListener('click', () => {
  if (ask == 'lock') document.body.requestPointerLock();
  if (ask == 'full') document.body.requestFullscreen().catch(() => {});
}); 0)";

class PageHolds : public ::testing::Test {
protected:
    PageHolds() : data_home("XDG_DATA_HOME", data.path().string())
    {
        std::ofstream(site.path() / "view.html") << view_page;
    }

    window::Window& open_view()
    {
        auto& window = open();
        window.navigate(*url::parse(page()));
        EXPECT_TRUE(t.wait_for_load());
        EXPECT_EQ(t.current_uri(), page());
        return window;
    }
    window::Window& open()
    {
        auto& window = t.open_main_window();
        kestrum_desktop::EngineLaunch launch;
        launch.log_path = logs.path() / "desktop.log";
        t.shell().launch.replace(launch);
        return window;
    }
    std::string page() const { return server.url("/view.html"); }
    void ask(const std::string& what) { t.eval("window.ask = " + js_string(what) + "; seen = []; 0"); }
    std::string seen() { return t.eval("seen.join(', ')"); }
    bool seen_becomes(const std::string& expected) { return pump_until([&] { return seen() == js_string(expected); }); }
    bool hint_shown() { return gtk_widget_get_visible(window::insides(*t.main_window()).permissions->escape_hint().note()); }
    std::string hint_text()
    {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(window::insides(*t.main_window()).permissions->escape_hint().note()));
        return gtk_label_get_text(GTK_LABEL(label));
    }
    bool logged(const std::string& line)
    {
        return pump_until([&] {
            return test_support::read_file(logs.path() / "desktop.log").find("] " + line + "\n") != std::string::npos;
        });
    }
    std::string log() { return test_support::read_file(logs.path() / "desktop.log"); }

    TempDir data;
    EnvGuard data_home;
    TempDir site;
    TempDir logs;
    LocalWebServer server { site.path() };
    TestApp t;
};

} // namespace

TEST_F(PageHolds, TheWorkbenchLocksThePointerOnTheUsersClickUntilEsc)
{
    auto& window = open_view();
    ask("lock");
    EXPECT_FALSE(hint_shown());

    ASSERT_TRUE(click_page(window, 1));
    EXPECT_TRUE(seen_becomes("locked")) << seen();
    EXPECT_TRUE(logged("permission granted: pointer lock " + page())) << log();
    EXPECT_TRUE(pump_until([&] { return hint_shown(); }));
    EXPECT_EQ(hint_text(), "按 Esc 退出");

    // Esc is no activation: a page that asks again on it is refused.
    t.eval("window.relock = true; 0");
    ASSERT_TRUE(type_keys(window, { "Escape" }));
    EXPECT_TRUE(seen_becomes("locked, released, lock refused")) << seen();
    EXPECT_TRUE(pump_until([&] { return !hint_shown(); }));
    t.eval("window.relock = false; seen = ['locked', 'released']; 0");

    // Let go by the page itself, WebKit would let it lock again at any
    // time without a gesture: the window does not.
    ASSERT_TRUE(click_page(window, 1));
    EXPECT_TRUE(seen_becomes("locked, released, locked")) << seen();
    t.eval("document.exitPointerLock(); 0");
    EXPECT_TRUE(seen_becomes("locked, released, locked, released")) << seen();
    t.eval("ask = ''; setTimeout(() => view.requestPointerLock(), 200); 0");
    EXPECT_TRUE(seen_becomes("locked, released, locked, released, lock refused")) << seen();
    EXPECT_TRUE(logged("permission denied: pointer lock " + page() + ": no click or key of the user's under way")) << log();
    EXPECT_FALSE(hint_shown());
}

TEST_F(PageHolds, WithoutTheUsersActivationThePointerStaysFree)
{
    open_view();
    // WebKit runs this as a user gesture; no click or key of the user's
    // comes with it.
    t.eval("seen = []; view.requestPointerLock(); 0");
    EXPECT_TRUE(seen_becomes("lock refused")) << seen();
    EXPECT_TRUE(logged("permission denied: pointer lock " + page() + ": no click or key of the user's under way")) << log();
    EXPECT_FALSE(hint_shown());
}

TEST_F(PageHolds, AnElementGoesFullScreenOnTheUsersClickUntilEsc)
{
    auto& window = open_view();
    ask("full");
    ASSERT_TRUE(click_page(window, 1));
    // Asked of the window first: a script run in the page while the click
    // is on its way would spend its activation, and WebKit would refuse.
    // What follows waits on the full screen: without it, stop here.
    ASSERT_TRUE(logged("permission granted: fullscreen " + page())) << log() << seen();
    EXPECT_TRUE(pump_until([&] { return hint_shown(); }));
    EXPECT_TRUE(seen_becomes("full")) << seen();

    ASSERT_TRUE(type_keys(window, { "Escape" }));
    EXPECT_TRUE(seen_becomes("full, windowed")) << seen();
    EXPECT_TRUE(pump_until([&] { return !hint_shown(); }));

    // That click has had its full screen; Esc is no activation.
    t.eval("view.requestFullscreen().catch(() => {}); 0");
    EXPECT_TRUE(seen_becomes("full, windowed, full, windowed")) << seen();
    EXPECT_TRUE(logged("permission denied: fullscreen " + page() + ": no click or key of the user's under way")) << log();
    EXPECT_FALSE(hint_shown());
}

TEST_F(PageHolds, WithoutTheUsersActivationNoElementStaysFullScreen)
{
    open_view();
    t.eval("seen = []; view.requestFullscreen().catch(() => {}); 0");
    // WebKit shows it over the page before it asks; refused, it goes back.
    EXPECT_TRUE(seen_becomes("full, windowed")) << seen();
    EXPECT_EQ(t.eval("document.fullscreenElement === null"), "true");
    EXPECT_TRUE(logged("permission denied: fullscreen " + page() + ": no click or key of the user's under way")) << log();
    EXPECT_FALSE(hint_shown());
}

TEST_F(PageHolds, AnotherPageGetsNeitherOnTheUsersClick)
{
    auto& window = open();
    const std::string splash = t.app().asset_url("index.html");
    ASSERT_EQ(t.current_uri(), splash);
    t.eval(listeners);

    ask("lock");
    ASSERT_TRUE(click_page(window, 1));
    EXPECT_TRUE(seen_becomes("lock refused")) << seen();
    EXPECT_TRUE(logged("permission denied: pointer lock " + splash)) << log();

    ask("full");
    ASSERT_TRUE(click_page(window, 1));
    EXPECT_TRUE(logged("permission denied: fullscreen " + splash)) << log();
    EXPECT_TRUE(seen_becomes("full, windowed")) << seen();
    EXPECT_FALSE(hint_shown());
}
