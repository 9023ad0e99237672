// Back and forward in real WebKit: Alt+Left / Alt+Right and the mouse's
// back and forward buttons step through the workbench's pages, never back
// to the splash and never into a page of a server that no longer runs.

#include "harness.h"
#include "window_input.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/kept_server.h"
#include "support/temp_dir.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

class WindowHistory : public ::testing::Test {
protected:
    WindowHistory()
    {
        for (const char* name : { "a", "b" }) {
            std::ofstream(site.path() / (std::string(name) + ".html"))
                << "<!doctype html><meta charset=utf-8><title>" << name << "</title><body>" << name << "</body>";
        }
        // A code editor's page: Alt+Left moves its cursor.
        std::ofstream(site.path() / "editor.html") << R"(<!doctype html><meta charset=utf-8><body>editor<script>
window.seen = 0;
addEventListener('keydown', e => { if (e.altKey && e.key == 'ArrowLeft') { e.preventDefault(); seen++; } });
</script></body>)";
        std::ofstream(other_site.path() / "c.html") << "<!doctype html><meta charset=utf-8><title>c</title><body>c</body>";
    }

    void SetUp() override
    {
        kestrum_desktop::EngineLaunch launch;
        launch.log_path = logs.path() / "desktop.log";
        t.shell().launch.replace(launch);
        ASSERT_GT(test_support::keep_server(t.shell().engine_process, "cat"), 0);
        engine_announced(server.url("/"));
        t.open_main_window();
        ASSERT_TRUE(pump_until([&] { return parts().content_filter_ready(); }));
    }

    // The workbench server the engine announced: the one running now.
    void engine_announced(const std::string& address) { (*t.shell().engine_process.lock())->address = address; }

    void load(const std::string& address)
    {
        t.main_window()->navigate(*url::parse(address));
        ASSERT_TRUE(t.wait_for_load());
        ASSERT_EQ(t.current_uri(), address);
        gtk_widget_grab_focus(GTK_WIDGET(parts().web_view));
    }
    bool now_at(const std::string& address)
    {
        return pump_until([&] { return t.current_uri() == address && t.eval("document.readyState") == "\"complete\""; });
    }
    // Waits a moment in which a wrong step would land, then tells where the window is.
    std::string stays()
    {
        pump_for(700ms);
        return t.current_uri();
    }
    window::WindowInsides& parts() { return window::insides(*t.main_window()); }
    std::string log_text() { return test_support::read_file(logs.path() / "desktop.log"); }

    TempDir data;
    EnvGuard data_home { "XDG_DATA_HOME", data.path().string() };
    TempDir logs;
    TempDir site;
    TempDir other_site;
    LocalWebServer server { site.path() };
    TestApp t;
};

} // namespace

TEST_F(WindowHistory, KeysAndMouseButtonsStepThroughTheWorkbenchPages)
{
    load(server.url("/a.html"));
    load(server.url("/b.html"));
    auto& window = *t.main_window();

    ASSERT_TRUE(type_keys(window, { "alt+Left" }));
    EXPECT_TRUE(now_at(server.url("/a.html"))) << t.current_uri();
    ASSERT_TRUE(type_keys(window, { "alt+Right" }));
    EXPECT_TRUE(now_at(server.url("/b.html"))) << t.current_uri();

    ASSERT_TRUE(click_page(window, 8));
    EXPECT_TRUE(now_at(server.url("/a.html"))) << t.current_uri();
    ASSERT_TRUE(click_page(window, 9));
    EXPECT_TRUE(now_at(server.url("/b.html"))) << t.current_uri();
}

TEST_F(WindowHistory, OnlyTheUsersKeysThatThePageLeftAloneStep)
{
    load(server.url("/a.html"));
    load(server.url("/b.html"));
    // A key the page makes up is no key of the user's.
    t.eval("dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', altKey: true })), 1");
    EXPECT_EQ(stays(), server.url("/b.html"));

    // A code editor's page moves its cursor with Alt+Left.
    load(server.url("/editor.html"));
    ASSERT_TRUE(type_keys(*t.main_window(), { "alt+Left" }));
    EXPECT_EQ(stays(), server.url("/editor.html"));
    EXPECT_EQ(t.eval("seen"), "1");
}

TEST_F(WindowHistory, TheFirstWorkbenchPageDoesNotGoBackToTheSplash)
{
    load(server.url("/a.html"));
    ASSERT_TRUE(webkit_web_view_can_go_back(parts().web_view)); // the splash is behind it

    ASSERT_TRUE(type_keys(*t.main_window(), { "alt+Left" }));
    EXPECT_EQ(stays(), server.url("/a.html"));
    ASSERT_TRUE(click_page(*t.main_window(), 8));
    EXPECT_EQ(stays(), server.url("/a.html"));
    // Nor when the page asks for it.
    t.eval("history.back(), 1");
    EXPECT_EQ(stays(), server.url("/a.html"));
    EXPECT_NE(log_text().find("] history: not going to kestrum://"), std::string::npos) << log_text();
}

TEST_F(WindowHistory, NoStepIntoAPageOfAServerThatStoppedOrWasReplaced)
{
    LocalWebServer replacement { other_site.path() };
    load(server.url("/a.html"));
    load(server.url("/b.html"));

    // The engine stopped: its pages are gone, even the one just before.
    auto stopped = std::exchange(*t.shell().engine_process.lock(), std::nullopt);
    ASSERT_TRUE(stopped.has_value());
    ASSERT_TRUE(type_keys(*t.main_window(), { "alt+Left" }));
    EXPECT_EQ(stays(), server.url("/b.html"));

    // Another server took its place: the old one's pages stay behind.
    ASSERT_GT(test_support::keep_server(t.shell().engine_process, "cat"), 0);
    engine_announced(replacement.url("/"));
    load(replacement.url("/c.html"));
    ASSERT_TRUE(type_keys(*t.main_window(), { "alt+Left" }));
    EXPECT_EQ(stays(), replacement.url("/c.html"));
    t.eval("history.go(-2), 1");
    EXPECT_EQ(stays(), replacement.url("/c.html"));
    EXPECT_NE(log_text().find("] history: not going to " + server.url("/b.html")), std::string::npos) << log_text();
}
