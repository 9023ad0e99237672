// The real splash page in real WebKit: built-in texts, apply(), the clock,
// the buttons and the native push.

#include "harness.h"

#include "support/env_guard.h"
#include "support/fake_runtime.h"
#include "support/files.h"
#include "support/stub_opener.h"
#include "support/temp_dir.h"

#include "platform/gtk/signal_connection.h"
#include "window/window_insides.h"
#include "shell/push_splash_state.h"
#include "shell/shell.h"
#include "url/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kestrum_test;
using namespace test_support;
using kestrum_desktop::EngineLaunch;

namespace {

// What the page shows, read back in one go.
constexpr const char* read_page = R"JS(JSON.stringify({
  statusText: document.getElementById('status-text').textContent,
  statusDetail: document.getElementById('status-detail').textContent,
  errorText: document.getElementById('error-text').textContent,
  errorLog: document.getElementById('error-log').textContent,
  statusHidden: document.getElementById('status-view').classList.contains('hidden'),
  errorHidden: document.getElementById('error-view').classList.contains('hidden'),
  elapsed: document.getElementById('elapsed').textContent,
}))JS";

// Hands the page's clock to the test: Date.now() stands still at the page's
// start plus `window.__clockOffset` ms.
constexpr const char* controllable_clock = R"JS(
  window.__clockOffset = 0;
  const frozenNow = Date.now();
  Date.now = () => frozenNow + window.__clockOffset;
)JS";

nlohmann::json page(TestApp& t)
{
    auto outer = nlohmann::json::parse(t.eval(read_page));
    return nlohmann::json::parse(outer.get<std::string>());
}

class SplashPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.open_main_window();
        t.add_start_script(controllable_clock);
        t.eval("location.reload()");
        ASSERT_TRUE(t.wait_for_load());
    }
    void apply(const std::string& state_json) { t.eval("window.krSplash.apply(" + state_json + "); 0"); }
    void advance_clock_to(int seconds)
    {
        t.eval("window.__clockOffset = " + std::to_string(seconds * 1000) + "; 0");
    }
    // The clock ticks once a second; wait for the tick that shows `expected`.
    bool clock_shows(const std::string& expected)
    {
        return pump_until([&] { return page(t)["elapsed"] == expected; });
    }
    TestApp t;
};

} // namespace

TEST_F(SplashPage, ShowsItsBuiltInTextsAndARunningClock)
{
    auto p = page(t);
    EXPECT_EQ(p["statusText"], "正在启动本地引擎");
    EXPECT_EQ(p["statusDetail"], "第一次打开时，系统会检查内置组件，可能需要一两分钟。之后几秒即可启动。");
    EXPECT_FALSE(p["statusHidden"]);
    EXPECT_TRUE(p["errorHidden"]);
    EXPECT_EQ(t.eval("document.title"), "\"Kestrum\"");
    EXPECT_EQ(t.eval("document.querySelector('.foot').textContent.trim()"), "\"全部计算在本机完成 · 窗口只连接 127.0.0.1\"");
    EXPECT_EQ(t.eval("document.querySelector('#error-view h1').textContent"), "\"Kestrum 没能启动\"");
    EXPECT_EQ(p["elapsed"], "0:00");
    // The answer of "splash_state" before any push is the initial state, which changes nothing.
    advance_clock_to(5);
    EXPECT_TRUE(clock_shows("0:05"));
}

TEST_F(SplashPage, ClockCountsMinutesWithoutUpperLimit)
{
    advance_clock_to(75);
    EXPECT_TRUE(clock_shows("1:15"));
    advance_clock_to(3600);
    EXPECT_TRUE(clock_shows("60:00"));
}

TEST_F(SplashPage, ApplyFollowsEachKind)
{
    struct Case {
        const char* state;
        const char* status_text;
        const char* status_detail;
        const char* error_text;
        const char* error_log;
        bool status_hidden;
        bool error_hidden;
    };
    const char* boot_detail = "第一次打开时，系统会检查内置组件，可能需要一两分钟。之后几秒即可启动。";
    // Applied in order: each row starts from the page the previous one left.
    const Case cases[] = {
        { "null", "正在启动本地引擎", boot_detail, "", "", false, true },
        { R"({"text":"x"})", "正在启动本地引擎", boot_detail, "", "", false, true },
        { R"({"kind":"","text":"x"})", "正在启动本地引擎", boot_detail, "", "", false, true },
        { R"({"detail":"只换说明","kind":"status","text":""})", "正在启动本地引擎", "只换说明", "", "", false, true },
        { R"({"detail":"","kind":"status","text":"正在打开工作台"})", "正在打开工作台", "只换说明", "", "", false, true },
        { R"({"detail":"","kind":"error","text":"没有找到"})", "正在打开工作台", "只换说明", "没有找到", "—", true, false },
        { R"({"detail":"/tmp/logs/desktop.log","kind":"error","text":"坏了"})", "正在打开工作台", "只换说明", "坏了", "/tmp/logs/desktop.log", true, false },
        { R"({"detail":"d","kind":"other","text":"t"})", "正在打开工作台", "只换说明", "坏了", "/tmp/logs/desktop.log", true, true },
        { R"({"detail":"","kind":"status","text":"回来了"})", "回来了", "只换说明", "坏了", "/tmp/logs/desktop.log", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        apply(c.state);
        auto p = page(t);
        EXPECT_EQ(p["statusText"], c.status_text);
        EXPECT_EQ(p["statusDetail"], c.status_detail);
        EXPECT_EQ(p["errorText"], c.error_text);
        EXPECT_EQ(p["errorLog"], c.error_log);
        EXPECT_EQ(p["statusHidden"], c.status_hidden);
        EXPECT_EQ(p["errorHidden"], c.error_hidden);
    }
}

TEST_F(SplashPage, TheErrorCardsHeadlineIsTheTitleSentWithItOrThePagesOwn)
{
    auto headline = [&] { return t.eval("document.getElementById('error-title').textContent"); };
    apply(R"({"detail":"","kind":"error","text":"工作台进程已退出","title":"工作台已停止运行"})");
    EXPECT_EQ(headline(), "\"工作台已停止运行\"");
    EXPECT_EQ(page(t)["errorText"], "工作台进程已退出");
    // Markup in a title is text.
    apply(R"({"detail":"","kind":"error","text":"x","title":"<i>斜</i>"})");
    EXPECT_EQ(headline(), "\"<i>斜</i>\"");
    EXPECT_EQ(t.eval("document.querySelectorAll('#error-title *').length"), "0");
    // A start-up failure comes without one: the page's own headline is back.
    apply(R"({"detail":"","kind":"error","text":"没有找到"})");
    EXPECT_EQ(headline(), "\"Kestrum 没能启动\"");
}

TEST_F(SplashPage, ErrorAndUnknownKindsStopTheClockAndStatusRestartsItWithoutReset)
{
    advance_clock_to(10);
    ASSERT_TRUE(clock_shows("0:10"));
    apply(R"({"detail":"","kind":"other","text":"t"})");
    advance_clock_to(20);
    pump_for(1500ms);
    EXPECT_EQ(page(t)["elapsed"], "0:10") << "a stopped clock must not tick";
    apply(R"({"detail":"","kind":"status","text":""})");
    EXPECT_TRUE(clock_shows("0:20")) << "the restarted clock counts from the page's start";
}

TEST_F(SplashPage, NativeTextIsShownAsTextNeverAsMarkup)
{
    std::string message = "<b>粗体</b> & <img src=x onerror=alert(1)>\n第二行";
    apply(nlohmann::json { { "kind", "error" }, { "text", message }, { "detail", "" } }.dump());
    EXPECT_EQ(page(t)["errorText"], message);
    EXPECT_EQ(t.eval("document.querySelectorAll('#error-text *').length"), "0");
    // Line breaks are kept on screen.
    EXPECT_EQ(t.eval("getComputedStyle(document.getElementById('error-text')).whiteSpace"), "\"pre-wrap\"");
}

TEST_F(SplashPage, InlineScriptIsRefusedByThePolicy)
{
    t.eval("const s = document.createElement('script'); s.textContent = 'window.__inline = 1'; "
           "document.body.appendChild(s); 0");
    EXPECT_EQ(t.eval("typeof window.__inline"), "\"undefined\"");
}

TEST_F(SplashPage, NativePushReachesThePageAndAReloadBringsItBack)
{
    kestrum_desktop::push_splash_state(t.app(), { "error", "工作台没有返回地址", "/var/log/desktop.log" });
    ASSERT_TRUE(pump_until([&] { return page(t)["errorText"] == "工作台没有返回地址"; }));
    EXPECT_EQ(t.shell().splash.copy().text, "工作台没有返回地址");

    t.eval("location.reload()");
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_TRUE(pump_until([&] { return page(t)["errorHidden"] == false; }));
    auto p = page(t);
    EXPECT_EQ(p["errorText"], "工作台没有返回地址");
    EXPECT_EQ(p["errorLog"], "/var/log/desktop.log");
}

// A new page has not asked for the state yet: what is pushed meanwhile is
// not sent (it would only queue in front of the splash's first frame) and
// the page's own request gets the latest state; from then on pushes reach it.
TEST_F(SplashPage, PushesWaitForThePagesOwnRequest)
{
    struct Seen {
        kestrum_desktop::Shell* shell;
        std::optional<bool> at_commit;
        std::optional<bool> at_finish;
    } seen { &t.shell(), std::nullopt, std::nullopt };
    // Connected after the window's own handler, so it sees what that one left.
    auto watch = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
        auto* record = static_cast<Seen*>(data);
        if (event == WEBKIT_LOAD_COMMITTED)
            record->at_commit = record->shell->splash_listening.load();
        if (event == WEBKIT_LOAD_FINISHED)
            record->at_finish = record->shell->splash_listening.load();
    };
    auto watching = platform::connect(window::insides(*t.main_window()).web_view, "load-changed", watch, &seen);
    t.eval("location.reload()");
    ASSERT_TRUE(t.wait_for_load());
    watching.disconnect();
    EXPECT_EQ(seen.at_commit, false) << "a committed page has not asked yet";
    EXPECT_EQ(seen.at_finish, true) << "the splash asks before its load finishes";

    // The page as it is between its commit and its request.
    t.shell().splash_listening = false;
    kestrum_desktop::push_splash_state(t.app(), { "status", "正在检查内置组件", "第一步" });
    pump_for(300ms);
    EXPECT_EQ(page(t)["statusText"], "正在启动本地引擎") << "not sent before the page asks";

    t.eval("window.__SHELL__.invoke('splash_state').then(window.krSplash.apply); 0");
    ASSERT_TRUE(pump_until([&] { return page(t)["statusText"] == "正在检查内置组件"; })) << "its request gets the latest";
    EXPECT_TRUE(t.shell().splash_listening);
    kestrum_desktop::push_splash_state(t.app(), { "status", "正在启动工作台", "第二步" });
    EXPECT_TRUE(pump_until([&] { return page(t)["statusText"] == "正在启动工作台"; })) << "then pushes reach it";
}

// The answer to the page's own request and the pushed scripts reach the page
// by different ways; whichever comes last, the page shows the newest state.
TEST_F(SplashPage, ThePageEndsOnTheNewestStateWhateverOrderTheyArriveIn)
{
    enum class Order { answer_then_push, push_then_answer };
    for (Order order : { Order::answer_then_push, Order::push_then_answer }) {
        SCOPED_TRACE(order == Order::answer_then_push ? "answer, then push" : "push, then answer");
        kestrum_desktop::push_splash_state(t.app(), { "status", "正在打开工作台", "" });
        ASSERT_TRUE(pump_until([&] { return page(t)["statusText"] == "正在打开工作台"; }));
        // The page's own request, its answer held back until the test hands it over.
        t.eval("window.__held = undefined; window.__SHELL__.invoke('splash_state').then(s => { window.__held = s; }); 0");
        ASSERT_TRUE(pump_until([&] { return t.eval("window.__held !== undefined") == "true"; }));
        ASSERT_EQ(t.eval("window.__held.kind"), "\"status\"");

        auto push_error = [&] {
            kestrum_desktop::push_splash_state(t.app(), { "error", "工作台没有正常启动。", "/l/desktop.log" });
            ASSERT_TRUE(pump_until([&] { return page(t)["errorHidden"] == false; }));
        };
        auto hand_over_answer = [&] { t.eval("window.krSplash.apply(window.__held); 0"); };
        if (order == Order::answer_then_push) {
            hand_over_answer();
            push_error();
        } else {
            push_error();
            hand_over_answer();
        }
        pump_for(200ms);
        auto p = page(t);
        EXPECT_FALSE(p["errorHidden"]) << "the older status must not replace the newer card";
        EXPECT_TRUE(p["statusHidden"]);
        EXPECT_EQ(p["errorText"], "工作台没有正常启动。");
        EXPECT_EQ(p["errorLog"], "/l/desktop.log");
    }
    // The page's own states carry no number and always apply.
    apply(R"({"detail":"","kind":"status","text":"正在重试"})");
    EXPECT_EQ(page(t)["statusText"], "正在重试");
}

// Holds back the answer to the splash's state request, the first call it
// makes through the bridge, until the test calls window.__releaseAnswer().
constexpr const char* hold_state_answer = R"JS((() => {
  const resolve = Promise.resolve.bind(Promise);
  let release = null;
  window.__answerHeld = false;
  window.__releaseAnswer = () => release && release();
  Promise.resolve = (value) => {
    if (release === null && value && typeof value.then === 'function') {
      window.__answerHeld = true;
      return new Promise((done) => { release = () => done(value); });
    }
    return resolve(value);
  };
})();)JS";

// Before any push the answer to the page's request carries no number; a
// state pushed while the answer is on its way is the newer one.
TEST_F(SplashPage, AnUnnumberedAnswerArrivingLateDoesNotReplaceANewerState)
{
    t.add_start_script(hold_state_answer);
    ASSERT_EQ(t.shell().splash.copy().seq, 0u) << "nothing pushed yet: the answer is unnumbered";
    t.shell().splash_listening = false;
    t.eval("location.reload()");
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_TRUE(pump_until([&] { return t.shell().splash_listening.load(); })) << "the page asked";
    ASSERT_EQ(t.eval("window.__answerHeld"), "true");

    kestrum_desktop::push_splash_state(t.app(), { "error", "找不到引擎", "/l/desktop.log" });
    auto shows_card = [&] {
        auto p = page(t);
        return p["errorHidden"] == false && p["statusHidden"] == true && p["errorText"] == "找不到引擎";
    };
    ASSERT_TRUE(pump_until(shows_card));
    t.eval("window.__releaseAnswer(); 0");
    pump_for(200ms);
    EXPECT_TRUE(shows_card()) << page(t).dump();
}

// Each push is numbered above the state it replaces.
TEST_F(SplashPage, EachPushIsNewerThanTheStateItReplaces)
{
    auto before = t.shell().splash.copy().seq;
    kestrum_desktop::push_splash_state(t.app(), { "status", "一", "" });
    auto first = t.shell().splash.copy().seq;
    kestrum_desktop::push_splash_state(t.app(), { "status", "二", "" });
    auto second = t.shell().splash.copy().seq;
    EXPECT_GT(first, before);
    EXPECT_GT(second, first);
}

// A navigation that replaces a load still waiting for its answer: the
// cancelled load loaded nothing. (The view's address already names the next
// page then, so reporting its end logged the next page as loaded, and ran
// the workbench's render check on an empty document.)
TEST_F(SplashPage, ALoadCancelledBeforeItCommittedIsNoPageLoaded)
{
    TempDir dir;
    auto log = dir.path() / "desktop.log";
    EngineLaunch launch;
    launch.log_path = log;
    t.shell().launch.replace(launch);
    // Answers /slow after 3 s, everything else at once.
    PortServer server({ "python3", "-u", "-c",
        "import http.server, time\n"
        "class Handler(http.server.BaseHTTPRequestHandler):\n"
        "    def do_GET(self):\n"
        "        if self.path == '/slow': time.sleep(3)\n"
        "        body = b'<!doctype html><body><p id=new-chat>workbench</p></body>'\n"
        "        self.send_response(200); self.send_header('Content-Type', 'text/html')\n"
        "        self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body)\n"
        "    def log_message(self, *args): pass\n"
        "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)\n"
        "print(server.server_address[1], flush=True)\n"
        "server.serve_forever()\n" });
    std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    auto* window = t.main_window();
    window->navigate(*url::parse(origin + "/slow"));
    pump_for(500ms);
    window->navigate(*url::parse(origin + "/"));
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_TRUE(pump_until([&] { return read_file(log).find("workbench rendered") != std::string::npos; }));
    pump_for(300ms);

    auto text = read_file(log);
    auto count = [&](const std::string& line) {
        std::size_t found = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("] page loaded " + origin + "/\n"), 1u) << text;
    EXPECT_EQ(count("] page loaded " + origin + "/slow"), 0u) << text;
    EXPECT_EQ(count("unexpected page"), 0u) << text;
    EXPECT_EQ(count("] workbench rendered\n"), 1u) << text;
}

TEST_F(SplashPage, SplashStateLogsOnlyOnceTheLogIsOpen)
{
    TempDir dir;
    auto log = dir.path() / "desktop.log";
    t.eval("location.reload()");
    ASSERT_TRUE(t.wait_for_load());
    pump_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(log));

    EngineLaunch launch;
    launch.log_path = log;
    t.shell().launch.replace(launch);
    t.eval("location.reload()");
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_TRUE(pump_until([&] { return read_file(log).find("] splash connected\n") != std::string::npos; }));
}

TEST_F(SplashPage, OpenLogsHandsTheLogFolderToTheDesktop)
{
    StubOpener opener;
    TempDir dir;
    t.eval("document.querySelector('[data-action=logs]').click(); 0");
    pump_for(500ms);
    EXPECT_TRUE(opener.opened().empty()) << "no log yet, nothing to open";

    EngineLaunch launch;
    launch.log_path = dir.path() / "logs" / "desktop.log";
    t.shell().launch.replace(launch);
    t.eval("document.querySelector('[data-action=logs]').click(); 0");
    ASSERT_TRUE(pump_until([&] { return !opener.opened().empty(); }));
    EXPECT_EQ(opener.opened(), std::vector<std::string> { (dir.path() / "logs").string() });
}

TEST_F(SplashPage, RetryShowsRetryingAndTwoQuickClicksStartOneRun)
{
    // An engine that notes each start and then waits for its input to close.
    TempDir runtime;
    auto starts = runtime.path() / "starts";
    make_fake_runtime(runtime.path(), "#!/bin/sh\necho start >> '" + starts.string() + "'\ncat > /dev/null\n");
    TempDir data;
    EnvGuard env;
    env.set("KESTRUM_RUNTIME", runtime.path().string());
    env.set("XDG_DATA_HOME", data.path().string());

    // Read in the same task as the clicks: the run's first stage may replace
    // the page's own "正在重试" as soon as the task ends.
    auto clicked = nlohmann::json::parse(t.eval(std::string("document.querySelector('[data-action=retry]').click();"
                                                            "document.querySelector('[data-action=retry]').click();")
        + read_page));
    auto p = nlohmann::json::parse(clicked.get<std::string>());
    EXPECT_EQ(p["statusText"], "正在重试");
    EXPECT_EQ(p["statusDetail"], "正在重新启动本地引擎…");

    ASSERT_TRUE(pump_until([&] { return std::filesystem::exists(starts); }));
    pump_for(1s);
    EXPECT_EQ(read_file(starts), "start\n");
    EXPECT_TRUE(t.shell().starting.load());
    // The run reached its second stage on the page.
    EXPECT_TRUE(pump_until([&] { return page(t)["statusText"] == "正在打开工作台"; }));
}
