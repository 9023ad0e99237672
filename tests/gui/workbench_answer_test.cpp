// A workbench that does not answer with a page: one that never answers, one
// that sends its headers and then nothing, an HTTP error, an empty body.
// Each ends on the error card with its reason, never on a blank window or the
// server's raw text.

#include "confinement_support.h"
#include "harness.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/kept_server.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"

#include "window/page/document_question.h"
#include "window/page/page_answer_watch.h"
#include "window/window_insides.h"
#include "shell/window_startup_ui.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include <signal.h>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

class WorkbenchAnswer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(site.path() / "page.html") << "<!doctype html><meta charset=utf-8><title>p</title><body>page</body>";
        kestrum_desktop::EngineLaunch launch;
        launch.log_path = logs.path() / "desktop.log";
        t.shell().launch.replace(launch);
        t.open_main_window();
        // Shorter than the program's own wait, so the test need not sit it out.
        window::insides(*t.main_window()).settings.page_answer_wait = std::chrono::milliseconds(1500);
        ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).may_load_web_pages(); }));
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(workbench.port()) + path; }
    // The error card's text while the program's own page shows it.
    std::string card()
    {
        if (t.current_uri() != t.app().asset_url("index.html"))
            return {};
        std::string shown = t.eval("document.getElementById('error-view').classList.contains('hidden') ? ''"
                                   " : document.getElementById('error-text').textContent");
        return shown.empty() ? std::string() : nlohmann::json::parse(shown).get<std::string>();
    }
    std::string log_text() { return test_support::read_file(logs.path() / "desktop.log"); }

    TempDir data;
    EnvGuard data_home { "XDG_DATA_HOME", data.path().string() };
    TempDir logs;
    TempDir site;
    FixtureServer workbench { { "serve", site.path().string() } };
    TestApp t;
};

} // namespace

TEST_F(WorkbenchAnswer, EachBadAnswerEndsOnTheCardWithItsReason)
{
    struct Row {
        const char* path;
        const char* card;
    };
    const Row rows[] = {
        { "/silent", "无法连接工作台：工作台在 1 秒内没有回应。" },
        { "/stall", "无法连接工作台：工作台在 1 秒内没有回应。" },
        { "/half", "无法连接工作台：工作台在 1 秒内没有回应。" },
        { "/status?code=500", "无法连接工作台：工作台返回了错误（HTTP 500）。" },
        { "/empty", "无法连接工作台：工作台返回了空白页面。" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        t.main_window()->navigate(*url::parse(url(row.path)));
        // The card from the row before has gone.
        ASSERT_TRUE(pump_until([&] { return card().empty(); })) << card();
        EXPECT_TRUE(pump_until([&] { return card() == row.card; })) << t.current_uri() << " " << card();
        EXPECT_NE(log_text().find(std::string("] error: ") + row.card), std::string::npos) << log_text();
    }
}

// A page whose pieces keep coming, each sooner than the wait but all of them
// together far longer, is waited for to its end: large pieces, and pieces of
// 16 bytes from the first, which WebKit keeps to itself until it has 512.
TEST_F(WorkbenchAnswer, APageWhoseBytesKeepComingIsWaitedFor)
{
    for (const char* path : { "/drip?gap=0.5&count=8", "/drip?gap=0.5&count=12&lead=0&size=16" }) {
        SCOPED_TRACE(path);
        t.main_window()->navigate(*url::parse(url(path)));
        // Asked of the document, not the view: the page before has its end too.
        const std::string arrived = "document.URL === " + js_string(url(path)) + " && !!document.getElementById('end')";
        ASSERT_TRUE(pump_until([&] { return t.eval(arrived) == "true"; }))
            << t.current_uri() << " " << card();
        EXPECT_EQ(log_text().find("error: "), std::string::npos) << log_text();
    }
}

// A page cut off after its first 4 KB, which read as an empty page: once the
// window's wait has said it did not answer and stopped it, the end of the
// stopped load says nothing more, and the card keeps its reason.
TEST_F(WorkbenchAnswer, AStoppedPageIsNotJudgedAfterwards)
{
    using Kind = window::BadPageAnswer::Kind;
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
        webkit_web_view_get_context(window::insides(*t.main_window()).web_view), nullptr));
    auto view_ref = platform::GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    struct Seen {
        std::vector<Kind> answers;
        window::PageAnswerWatch* watch = nullptr;
        bool finished = false;
    } seen;
    window::PageAnswerWatch watch(view, [&](const url::Url&, const window::BadPageAnswer& answer) { seen.answers.push_back(answer.kind); });
    seen.watch = &watch;
    // Its load's steps, as the window hands them on.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer seen_data) {
        auto& s = *static_cast<Seen*>(seen_data);
        auto address = url::parse(webkit_web_view_get_uri(v));
        if (event == WEBKIT_LOAD_STARTED)
            s.watch->started();
        if (event == WEBKIT_LOAD_COMMITTED)
            s.watch->committed(*address);
        if (event == WEBKIT_LOAD_FINISHED) {
            s.watch->finished(*address);
            s.finished = true;
        }
    }), &seen);
    g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer seen_data) {
        static_cast<Seen*>(seen_data)->watch->failed(g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
        return FALSE;
    }), &seen);

    watch.expect(*url::parse(url("/cut")), std::chrono::milliseconds(1500));
    webkit_web_view_load_uri(view, url("/cut").c_str());
    ASSERT_TRUE(pump_until([&] { return seen.finished; }));
    // Any question the end raised is answered before this one.
    bool answered = false;
    window::LoadGeneration load;
    window::ask_document(view, "return 0;", load, [&](JSCValue*) { answered = true; });
    ASSERT_TRUE(pump_until([&] { return answered; }));
    EXPECT_EQ(seen.answers, std::vector<Kind> { Kind::no_answer });
}

// A broken link inside the workbench keeps the server's own page; the
// workbench's own address answered with "not found" leaves nothing to work with.
TEST_F(WorkbenchAnswer, NotFoundIsACardOnlyForTheWorkbenchsOwnAddress)
{
    t.main_window()->navigate(*url::parse(url("/status?code=404")));
    ASSERT_TRUE(t.wait_for_load());
    pump_for(std::chrono::milliseconds(500));
    EXPECT_EQ(t.current_uri(), url("/status?code=404"));
    EXPECT_EQ(log_text().find("error: "), std::string::npos) << log_text();

    ASSERT_GT(test_support::keep_server(t.shell().engine_process, "cat"), 0);
    (*t.shell().engine_process.lock())->address = url("/status?code=404");
    t.main_window()->navigate(*url::parse(url("/status?code=404")));
    EXPECT_TRUE(pump_until([&] { return card() == "无法连接工作台：工作台返回了错误（HTTP 404）。"; })) << card();
}

// Only an HTML document can be empty: a drawing or an XML list from a link
// inside the workbench is shown as it came.
TEST_F(WorkbenchAnswer, APageThatAnswersStaysAndShowsNoCard)
{
    std::ofstream(site.path() / "drawing.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><circle cx='20' cy='20' r='10'/></svg>";
    std::ofstream(site.path() / "parts.xml") << "<?xml version='1.0'?><parts><part>bolt</part></parts>";
    struct Row {
        std::string asked, shown;
    };
    const Row rows[] = {
        { "/page.html", "/page.html" },
        { "/drawing.svg", "/drawing.svg" },
        { "/parts.xml", "/parts.xml" },
        // The page is the one the server sends the window on to.
        { "/redirect?to=" + url("/page.html%23top"), "/page.html#top" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        t.main_window()->navigate(*url::parse(url(row.asked)));
        ASSERT_TRUE(t.wait_for_load());
        pump_for(std::chrono::milliseconds(2500)); // past the wait
        EXPECT_EQ(t.current_uri(), url(row.shown));
        EXPECT_EQ(log_text().find("error: "), std::string::npos) << log_text();
    }
}

// A form the workbench posts itself, answered after longer than the wait
// (a slow export), is waited for as a browser waits: its answer shows, and
// no card. The window's own navigation to the same slow server still ends
// on the card.
TEST_F(WorkbenchAnswer, ALoadThePageStartsItselfIsWaitedFor)
{
    std::ofstream(site.path() / "export.html")
        << "<!doctype html><meta charset=utf-8><title>e</title><body>"
        << "<form id=f method=post action='/slow-post?delay=4'><input name=what value=drawing></form></body>";
    t.main_window()->navigate(*url::parse(url("/export.html")));
    ASSERT_TRUE(t.wait_for_load());
    t.eval("document.getElementById('f').submit(); 0");
    EXPECT_TRUE(pump_until([&] { return t.current_uri() == url("/slow-post?delay=4"); })) << t.current_uri();
    EXPECT_TRUE(pump_until([&] { return t.eval("document.body ? document.body.textContent : ''") == "\"exported\""; }));
    EXPECT_EQ(card(), "");
    EXPECT_EQ(log_text().find("error: "), std::string::npos) << log_text();
}

// The page process ends while the window waits for the workbench's first
// answer, the splash still the page it shows: the window goes on to the
// workbench rather than back to a splash that nobody sends further, and the
// workbench that never answers still ends on its card.
TEST_F(WorkbenchAnswer, APageProcessEndWhileWaitingForTheWorkbenchStillEndsOnTheCard)
{
    ASSERT_GT(test_support::keep_server(t.shell().engine_process, "cat"), 0);
    (*t.shell().engine_process.lock())->address = url("/silent");
    // As the start-up sends the window to the workbench it announced.
    kestrum_desktop::WindowStartupUi(t.app()).navigate(*url::parse(url("/silent")), {});
    ASSERT_TRUE(pump_until([&] { return t.current_uri() == url("/silent"); })) << "on the way to the workbench";
    // As a crash would: the kernel ends it.
    int killed = 0;
    for (pid_t page_process : test_support::page_processes_of(0))
        killed += ::kill(page_process, SIGKILL) == 0;
    ASSERT_GT(killed, 0);

    EXPECT_TRUE(pump_until([&] { return card() == "无法连接工作台：工作台在 1 秒内没有回应。"; }))
        << t.current_uri() << " " << card() << "\n" << log_text();

    // Under the card, an end brings the card back: the window stays on it.
    for (pid_t page_process : test_support::page_processes_of(0))
        ::kill(page_process, SIGKILL);
    EXPECT_TRUE(pump_until([&] { return log_text().find("page process ended: crashed") != log_text().rfind("page process ended: crashed"); }))
        << log_text();
    EXPECT_TRUE(pump_until([&] { return card() == "无法连接工作台：工作台在 1 秒内没有回应。"; })) << card();
    pump_for(std::chrono::milliseconds(2500)); // longer than the wait for an answer
    EXPECT_EQ(t.current_uri(), t.app().asset_url("index.html"));
    EXPECT_EQ(card(), "无法连接工作台：工作台在 1 秒内没有回应。");
}
