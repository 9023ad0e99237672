// The request filter's store in real WebKit: it lives in the application's
// cache folder, a private temporary folder only as fallback; when no
// folder can hold it, the window shows a card with the reason whose "重试"
// compiles it again, and no web page is held without end or replaces a card.

#include "harness.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/kept_server.h"
#include "support/temp_dir.h"

#include "window/window_insides.h"
#include "shell/push_splash_state.h"
#include "shell/shell.h"
#include "shell/splash_error.h"
#include "url/url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kestrum_test;
using namespace test_support;
using kestrum_desktop::ErrorCard;
namespace fs = std::filesystem;

namespace {

class FilterStore : public ::testing::Test {
protected:
    FilterStore()
    {
        std::ofstream(site.path() / "index.html") << "<!doctype html><meta charset=utf-8><body>workbench</body>";
        write_file(dir / "a-file", "not a folder");
    }

    // The card, on a page that has finished loading: a click on a page
    // still being replaced reaches no one.
    bool card_on_show()
    {
        return t.shell().splash.copy().card == ErrorCard::request_filter
            && !webkit_web_view_is_loading(window::insides(*t.main_window()).web_view)
            && t.eval("document.getElementById('error-view').classList.contains('hidden')") == "false";
    }
    std::string card_text() { return t.eval("document.getElementById('error-text').textContent"); }
    std::string workbench() const { return web.url("/"); }

    // The cache folder cannot be made (a file stands where it would go) and
    // neither can a temporary one in `tmpdir`.
    void expect_card_and_no_hold(const fs::path& tmpdir)
    {
        env.set("XDG_CACHE_HOME", (dir / "a-file").string());
        env.set("TMPDIR", tmpdir.string());
        auto& window = t.open_main_window();
        // The card, on the splash page it sends the window back to.
        ASSERT_TRUE(pump_until([&] {
            return card_on_show() && t.eval("document.getElementById('error-title').textContent") == "\"工作台没能打开\"";
        })) << "a card, not a splash that waits for good";
        std::string text = card_text();
        EXPECT_EQ(text.rfind(std::string("\"") + kestrum_desktop::request_filter_failure_text, 0), 0u) << text;
        EXPECT_NE(text.find("no folder for the request filter"), std::string::npos) << text;

        // The announced workbench is not held behind a filter that failed.
        auto splash = t.current_uri();
        window.navigate(*url::parse(workbench()));
        EXPECT_FALSE(window::insides(window).held_navigation.has_value());
        pump_for(300ms);
        EXPECT_EQ(t.current_uri(), splash);
        EXPECT_TRUE(card_on_show());
    }

    TempDir dir;
    TempDir site;
    LocalWebServer web { site.path() };
    EnvGuard env;
    TestApp t;
};

} // namespace

// WebKit itself compiles through a file in TMPDIR, so TMPDIR must be usable
// for the filter to compile at all (when it is not, the card says so); the
// store is the application's own.
TEST_F(FilterStore, LivesInTheCacheFolderNotInTmpdir)
{
    env.set("XDG_CACHE_HOME", (dir / "cache").string());
    fs::create_directories(dir / "tmp");
    env.set("TMPDIR", (dir / "tmp").string());
    t.open_main_window();
    ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
    auto store = dir / "cache" / t.app().config().identifier / "request-filter";
    ASSERT_TRUE(fs::is_directory(store));
    EXPECT_FALSE(fs::is_empty(store)) << "the compiled filter is kept there";
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "nothing of it is left in TMPDIR";
    t.main_window()->navigate(*url::parse(workbench()));
    ASSERT_TRUE(t.wait_for_load());
    EXPECT_EQ(t.current_uri(), workbench());
}

TEST_F(FilterStore, NoFolderForItShowsACardAndHoldsNothing_TmpdirMissing)
{
    expect_card_and_no_hold(dir / "missing");
}

TEST_F(FilterStore, NoFolderForItShowsACardAndHoldsNothing_TmpdirUnwritable)
{
    expect_card_and_no_hold(dir / "a-file" / "tmp");
}

TEST_F(FilterStore, RetryAfterTheFolderIsBackOpensTheKeptWorkbench)
{
    env.set("XDG_CACHE_HOME", (dir / "a-file").string());
    env.set("TMPDIR", (dir / "later").string());
    t.open_main_window();
    ASSERT_TRUE(pump_until([&] { return card_on_show(); }));

    fs::create_directories(dir / "later");
    ASSERT_GT(keep_server(t.shell().engine_process, "cat"), 0);
    (*t.shell().engine_process.lock())->address = workbench();
    t.eval("document.querySelector('[data-action=retry]').click(); 0");
    EXPECT_TRUE(pump_until([&] { return t.current_uri() == workbench(); }))
        << t.current_uri() << " " << window::insides(*t.main_window()).content_filter->failure().value_or("(no failure)");
    EXPECT_TRUE(window::insides(*t.main_window()).content_filter_ready());
}

TEST_F(FilterStore, ACardShownWhileAPageIsHeldStays)
{
    env.set("XDG_CACHE_HOME", (dir / "a-file").string());
    env.set("TMPDIR", (dir / "later").string());
    t.open_main_window();
    ASSERT_TRUE(pump_until([&] { return card_on_show(); }));
    fs::create_directories(dir / "later");
    auto& window = *t.main_window();
    auto splash = t.current_uri();

    // Compiling again: the workbench is held until the filter is in place,
    // and meanwhile the start-up fails and its card is pushed.
    window.retry_request_filter();
    window.navigate(*url::parse(workbench()));
    ASSERT_TRUE(window::insides(window).held_navigation.has_value());
    kestrum_desktop::push_splash_state(t.app(), { "error", "工作台进程已退出", "", ErrorCard::startup });
    ASSERT_TRUE(pump_until([&] { return window::insides(window).content_filter_ready(); }));
    pump_for(500ms);
    EXPECT_EQ(t.current_uri(), splash) << "the held page must not replace the card";
    EXPECT_EQ(t.eval("document.getElementById('error-text').textContent"), "\"工作台进程已退出\"");
}
