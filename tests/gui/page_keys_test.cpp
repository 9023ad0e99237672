// The page gets its keys, Ctrl + the wheel and a touchpad's pinch first: the
// window's shortcuts and zoom act only on what the page did not handle,
// except closing, and Ctrl+0 while the window is zoomed; and no shortcut
// makes GTK complain.

#include "harness.h"
#include "window_input.h"

#include "support/env_guard.h"
#include "support/temp_dir.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

// Every critical logged in this process while it lives, and every warning of
// GTK's, passed on to GLib's own handler.
class LogWatch {
public:
    LogWatch() : previous_(g_log_set_default_handler(&record, this)) {}
    ~LogWatch() { g_log_set_default_handler(previous_, nullptr); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static void record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
    {
        auto* self = static_cast<LogWatch*>(data);
        if ((level & G_LOG_LEVEL_CRITICAL) || ((level & G_LOG_LEVEL_WARNING) && g_strcmp0(domain, "Gtk") == 0)) {
            std::lock_guard lock(self->mutex_);
            self->lines_.push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
        }
        g_log_default_handler(domain, level, message, nullptr);
    }

    GLogFunc previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A page that takes Ctrl+F, Ctrl+=, Ctrl+-, Ctrl+0 and Ctrl+W for itself
// (a flow editor's search and canvas zoom) and writes down each one; the
// wheel it leaves alone (the pointer is not over its canvas).
constexpr const char* keeping_page = R"(<!doctype html><meta charset=utf-8><body>editor<script>
window.seen = [];
addEventListener('keydown', e => {
  if (e.ctrlKey && ['f', '=', '-', '0', 'w'].includes(e.key)) { e.preventDefault(); seen.push(e.key); }
});
</script></body>)";

// A page that takes no key and no wheel, and writes down Ctrl + the wheel
// turned up (or a pinch out) as "in", down as "out".
constexpr const char* plain_page = R"(<!doctype html><meta charset=utf-8><body>plain<script>
window.seen = [];
addEventListener('keydown', e => { if (e.ctrlKey && e.key != 'Control') seen.push(e.key); });
addEventListener('wheel', e => { if (e.ctrlKey) seen.push(e.deltaY < 0 ? 'in' : 'out'); });
</script></body>)";

// A CAD view that zooms itself with Ctrl + the wheel, as a map or diagram
// does, and writes down each step as the plain page does.
constexpr const char* wheel_page = R"(<!doctype html><meta charset=utf-8><body style="height:3000px">view<script>
window.seen = [];
addEventListener('wheel', e => { if (e.ctrlKey) { e.preventDefault(); seen.push(e.deltaY < 0 ? 'in' : 'out'); } },
  { passive: false });
</script></body>)";

class PageKeys : public ::testing::Test {
protected:
    PageKeys() : data_home("XDG_DATA_HOME", data.path().string())
    {
        std::ofstream(site.path() / "keeping.html") << keeping_page;
        std::ofstream(site.path() / "plain.html") << plain_page;
        std::ofstream(site.path() / "wheel.html") << wheel_page;
    }

    window::Window& open(const std::string& page)
    {
        auto& window = t.open_main_window();
        window.navigate(*url::parse(server.url(page)));
        EXPECT_TRUE(t.wait_for_load());
        EXPECT_EQ(t.current_uri(), server.url(page));
        // The page holds the window's focus, as after a click into it.
        gtk_widget_grab_focus(GTK_WIDGET(parts().web_view));
        return window;
    }
    window::WindowInsides& parts() { return window::insides(*t.main_window()); }
    double zoom() { return webkit_web_view_get_zoom_level(parts().web_view); }
    std::string seen() { return t.eval("seen.join(' ')"); }
    // WebKit's own pinch zoom of the page's view, which Ctrl+0 does not undo.
    std::string view_scale() { return t.eval("visualViewport.scale"); }

    bool find_bar_open()
    {
        GtkWidget* focus = gtk_window_get_focus(parts().gtk_window);
        return focus && g_strcmp0(gtk_widget_get_name(focus), "find-entry") == 0;
    }

    TempDir data;
    EnvGuard data_home;
    TempDir site;
    LocalWebServer server { site.path() };
    LogWatch log;
    TestApp t;
};

} // namespace

TEST_F(PageKeys, KeysThePageHandlesAreNotTheWindowsShortcuts)
{
    auto& window = open("/keeping.html");
    double before = zoom();

    ASSERT_TRUE(type_keys(window, { "ctrl+f", "ctrl+equal", "ctrl+minus", "ctrl+0" }));
    EXPECT_TRUE(pump_until([&] { return t.eval("seen.join(' ')") == "\"f = - 0\""; })) << t.eval("seen.join(' ')");
    pump_for(300ms);
    EXPECT_FALSE(find_bar_open());
    EXPECT_EQ(zoom(), before);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(PageKeys, KeysThePageLeavesAloneAreTheWindowsShortcuts)
{
    auto& window = open("/plain.html");
    double before = zoom();

    ASSERT_TRUE(type_keys(window, { "ctrl+equal" }));
    EXPECT_TRUE(pump_until([&] { return zoom() > before; })) << zoom();
    // The page saw it first.
    EXPECT_EQ(t.eval("seen.join(' ')"), "\"=\"");

    ASSERT_TRUE(type_keys(window, { "ctrl+0" }));
    EXPECT_TRUE(pump_until([&] { return zoom() == 1.0; })) << zoom();

    ASSERT_TRUE(type_keys(window, { "ctrl+f" }));
    EXPECT_TRUE(pump_until([&] { return find_bar_open(); }));
    // The bar's entry has the keys now: typing goes there, not to the page.
    ASSERT_TRUE(type_keys(window, { "e", "d" }));
    GtkWidget* entry = gtk_window_get_focus(parts().gtk_window);
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "ed");
    // The bar, built on the key that opens it, took no event before it could.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(PageKeys, CtrlWClosesTheWindowWhateverThePageDoes)
{
    auto& window = open("/keeping.html");
    ASSERT_TRUE(type_keys(window, { "ctrl+w" }));
    EXPECT_TRUE(pump_until([&] { return t.main_window() == nullptr; }));
}

TEST_F(PageKeys, CtrlWheelAndPinchThePageKeepsLeaveTheWindowAsItIs)
{
    auto& window = open("/wheel.html");

    ASSERT_TRUE(ctrl_wheel_page(window, 3));
    EXPECT_TRUE(pump_until([&] { return seen() == "\"in in in\""; })) << seen();
    ASSERT_TRUE(ctrl_wheel_page(window, -1));
    EXPECT_TRUE(pump_until([&] { return seen() == "\"in in in out\""; })) << seen();
    pump_for(300ms);
    EXPECT_EQ(zoom(), 1.0);

    // A pinch comes as Ctrl + the wheel.
    t.eval("seen = []");
    pinch_page(window, 2.0);
    EXPECT_TRUE(pump_until([&] { return seen() == "\"in in in in\""; })) << seen();
    pinch_page(window, 0.8);
    EXPECT_TRUE(pump_until([&] { return seen().ends_with(" out\""); })) << seen();
    pump_for(300ms);
    EXPECT_EQ(zoom(), 1.0);
    EXPECT_EQ(view_scale(), "1");
    // The page kept the wheel: it does not scroll either.
    EXPECT_EQ(t.eval("scrollY"), "0");
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(PageKeys, CtrlWheelAndPinchThePageLeavesAloneZoomTheWindow)
{
    auto& window = open("/plain.html");

    ASSERT_TRUE(ctrl_wheel_page(window, 1));
    EXPECT_TRUE(pump_until([&] { return zoom() == 1.1; })) << zoom();
    // The page saw it first.
    EXPECT_EQ(seen(), "\"in\"");
    ASSERT_TRUE(ctrl_wheel_page(window, -2));
    EXPECT_TRUE(pump_until([&] { return zoom() == 0.9; })) << zoom();
    EXPECT_EQ(seen(), "\"in out out\"");

    // A pinch the page leaves alone zooms the window, which Ctrl+0 undoes,
    // rather than WebKit's own zoom of the view.
    t.eval("seen = []");
    pinch_page(window, 2.0);
    EXPECT_TRUE(pump_until([&] { return zoom() > 0.9; })) << zoom();
    EXPECT_TRUE(seen().starts_with("\"in")) << seen();
    double spread = zoom();
    pinch_page(window, 0.5);
    EXPECT_TRUE(pump_until([&] { return zoom() < spread; })) << zoom();
    EXPECT_EQ(view_scale(), "1");
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(PageKeys, CtrlZeroBringsTheWindowBackToFullSizeBeforeAPageThatKeepsIt)
{
    auto& window = open("/keeping.html");

    // The page leaves the wheel alone: the window zooms...
    ASSERT_TRUE(ctrl_wheel_page(window, 2));
    EXPECT_TRUE(pump_until([&] { return zoom() == 1.25; })) << zoom();
    // ...and the page keeps Ctrl+= and Ctrl+-, so only Ctrl+0 brings it back.
    ASSERT_TRUE(type_keys(window, { "ctrl+minus", "ctrl+0" }));
    EXPECT_TRUE(pump_until([&] { return zoom() == 1.0; })) << zoom();
    EXPECT_EQ(seen(), "\"-\"");

    // At 100 % Ctrl+0 is the page's again.
    ASSERT_TRUE(type_keys(window, { "ctrl+0" }));
    EXPECT_TRUE(pump_until([&] { return seen() == "\"- 0\""; })) << seen();
    EXPECT_EQ(zoom(), 1.0);
}
