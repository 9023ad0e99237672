// The page guard in real WebKit: which navigations go through, what reaches
// the desktop opener, no second window, and the page-load lines.

#include "harness.h"
#include "screen_reader.h"
#include "user_activations.h"
#include "window_input.h"

#include "guard/page_load_check.h"
#include "log/page_line_budget.h"
#include "window/window_insides.h"
#include "shell/push_splash_state.h"
#include "support/files.h"
#include "support/stub_opener.h"
#include "support/temp_dir.h"
#include "support/toplevel_windows.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

using namespace kestrum_test;
using namespace test_support;
using kestrum_desktop::EngineLaunch;

namespace {

class Guard : public ::testing::Test {
protected:
    Guard()
    {
        std::ofstream(site.path() / "index.html") << "<!doctype html><meta charset=utf-8><title>wb</title><body><button id=new-chat>新建对话</button>"
                                                  << "<a id=out target=_blank href='https://example.com/'>x</a></body>";
        std::ofstream(site.path() / "opener.html")
            << "<!doctype html><body><a id=blank target=_blank href='x' style='position:fixed;inset:0;display:block'>x</a>"
            << "<a id=data target=_blank href='data:text/html,hi'>d</a></body>";
        // One press asks for a thousand windows, and as many navigations.
        std::ofstream(site.path() / "flood.html")
            << "<!doctype html><body style='margin:0'><button id=b style='position:fixed;inset:0;width:100%;height:100%'"
            << " onclick='for (let i = 0; i < 1000; ++i) window.open(\"http://127.0.0.2:9/w\" + i);"
            << " for (let i = 0; i < 50; ++i) location.href = \"mailto:m\" + i + \"@127.0.0.2\";"
            << " document.title = String(Number(document.title || 0) + 1);'>flood</button></body>";
    }
    void SetUp() override { t.open_main_window(); }

    void go(const std::string& address)
    {
        t.eval("location.href = " + js_string(address) + "; 0");
        pump_for(700ms);
    }
    void open_log()
    {
        EngineLaunch launch;
        launch.log_path = logs.path() / "desktop.log";
        t.shell().launch.replace(launch);
    }
    std::string log_text() { return read_file(logs.path() / "desktop.log"); }

    TempDir site;
    TempDir logs;
    LocalWebServer server { site.path() };
    StubOpener opener;
    TestApp t;
};

} // namespace

// Run as the page's own script, which WebKit takes for the user's gesture:
// without an activation of the user's, nothing reaches the desktop.
TEST_F(Guard, NavigationsStartedByAPage)
{
    struct Case {
        std::string address;
        bool goes;
    };
    const std::string port = std::to_string(server.port());
    const Case cases[] = {
        { "http://127.0.0.1:" + port + "/", true },
        { "http://127.1:" + port + "/index.html", true }, // compared after parsing
        { "https://127.0.0.1:" + port + "/", true },
        { "http://localhost:" + port + "/", false },
        { "https://example.com/page", false },
        { "http://127.0.0.1.example/", false },
        { "mailto:someone@example.com", false },
        { "data:text/html,hello", false },
        { "file:///etc/passwd", false },
    };
    std::string splash = t.current_uri();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto before = opener.opened().size();
        go(c.address);
        std::string now = t.current_uri();
        if (c.goes)
            EXPECT_NE(now, splash);
        else
            EXPECT_EQ(now, splash);
        pump_for(300ms);
        EXPECT_EQ(opener.opened().size(), before);
        if (c.goes) {
            t.main_window()->navigate(*url::parse(splash));
            t.wait_for_load();
        }
    }
    EXPECT_EQ(opener.opened(), std::vector<std::string> {});
}

TEST_F(Guard, NewWindowsNeverOpenAndWebAddressesGoToTheDesktop)
{
    t.main_window()->navigate(*url::parse(server.url("/opener.html")));
    ASSERT_TRUE(t.wait_for_load());
    std::string page = t.current_uri();

    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 1; }));
    EXPECT_EQ(opener.opened()[0], server.url("/x"));

    t.eval("document.getElementById('data').click(); 0");
    pump_for(500ms);
    EXPECT_EQ(opener.opened().size(), 1u);
    EXPECT_EQ(t.current_uri(), page);
    // Still one window on screen: the main window.
    EXPECT_EQ(shown_toplevel_windows(), 1);
}

TEST_F(Guard, OnePressOpensOneAddressWhateverThePageAsks)
{
    t.main_window()->navigate(*url::parse(server.url("/flood.html")));
    ASSERT_TRUE(t.wait_for_load());

    // The page's handler says when it has asked for all it asks for.
    auto handler_done = [&](int presses) {
        return pump_until([&] {
            const char* title = webkit_web_view_get_title(window::insides(*t.main_window()).web_view);
            return title && std::string(title) == std::to_string(presses);
        });
    };
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(handler_done(1));
    pump_for(1s);
    EXPECT_EQ(opener.opened(), (std::vector<std::string> { "http://127.0.0.2:9/w0" }));

    // The next press opens again, once; a script run in the page, which
    // WebKit runs as the user's gesture, opens nothing.
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(handler_done(2));
    t.eval("document.getElementById('b').click(); 0");
    ASSERT_TRUE(handler_done(3));
    pump_for(1s);
    EXPECT_EQ(opener.opened(), (std::vector<std::string> { "http://127.0.0.2:9/w0", "http://127.0.0.2:9/w0" }));
    EXPECT_EQ(shown_toplevel_windows(), 1);
}

TEST_F(Guard, PageLoadsAreLoggedOnlyWhileTheLogIsOpen)
{
    t.main_window()->navigate(*url::parse(server.url("/")));
    ASSERT_TRUE(t.wait_for_load());
    pump_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(logs.path() / "desktop.log"));

    open_log();
    t.main_window()->navigate(*url::parse("about:blank"));
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_TRUE(pump_until([&] { return log_text().find("] page loaded about://blank\n") != std::string::npos; }));
}

TEST_F(Guard, PagesThatNavigateToHugeAddressesLeaveShortLines)
{
    open_log();
    const std::string path = "/" + std::string(60000, 'p');
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port());
    t.main_window()->navigate(*url::parse(root + "/"));
    ASSERT_TRUE(t.wait_for_load());
    for (int round = 0; round < 10; ++round) {
        // The page sends itself on, as a hostile page can, many times over.
        t.eval("location.href = '" + path + "?n=" + std::to_string(round) + "'; 0");
        ASSERT_TRUE(t.wait_for_load());
    }
    // The rounds are one page (their queries differ): its budget of "page
    // loaded" lines, the rest left out and counted.
    const std::string expected = "] page loaded " + (root + path).substr(0, 2048) + "…\n";
    const std::size_t kept = kestrum_desktop::PageLineBudget::lines_per_stretch;
    ASSERT_TRUE(pump_until([&] {
        std::string text = log_text();
        std::size_t count = 0;
        for (std::size_t at = text.find(expected); at != std::string::npos; at = text.find(expected, at + 1))
            ++count;
        return count == kept;
    })) << log_text().size() << " bytes of log";
    EXPECT_LT(log_text().size(), kept * 2200 + 200);
}

// A page that reloads itself without end, and asks for mail links while it
// is at it: a few lines of each kind, then one line counting the rest.
TEST_F(Guard, APageThatReloadsItselfLeavesAFewLinesAndTheirCount)
{
    std::ofstream(site.path() / "loop.html")
        << "<!doctype html><script>const n = Number(sessionStorage.n || 0) + 1; sessionStorage.n = n; document.title = n;"
        << " for (let i = 0; i < 20; ++i) location.href = 'mailto:m' + n + '-' + i + '@127.0.0.2';"
        << " if (n < 40) setTimeout(() => location.reload(), 10);</script>";
    open_log();
    t.main_window()->navigate(*url::parse(server.url("/loop.html")));
    ASSERT_TRUE(pump_until([&] {
        const char* title = webkit_web_view_get_title(window::insides(*t.main_window()).web_view);
        return title && std::string(title) == "40";
    }));
    pump_for(500ms);
    t.shell().log.finish(); // as at exit: the counts of what was left out
    std::string text = log_text();
    auto count = [&](const std::string& piece) {
        std::size_t n = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    };
    const std::size_t kept = kestrum_desktop::PageLineBudget::lines_per_stretch;
    EXPECT_EQ(count("] page loaded "), kept) << text;
    EXPECT_EQ(count("] refused mailto:"), kept) << text;
    // How many loads and refusals WebKit let through varies; each count is
    // written once.
    EXPECT_EQ(count("] left out: "), 2u) << text;
    EXPECT_EQ(count(" more \"page loaded\" lines\n"), 1u) << text;
    EXPECT_EQ(count(" more \"refused\" lines\n"), 1u) << text;
    EXPECT_LT(text.size(), 2000u);
}

TEST_F(Guard, RenderCheckRunsOnTheWorkbenchRootOnly)
{
    open_log();
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port()) + "/";

    t.main_window()->navigate(*url::parse(root + "?view=x"));
    ASSERT_TRUE(t.wait_for_load());
    pump_for(500ms);
    EXPECT_NE(log_text().find("] page loaded " + root + "\n"), std::string::npos);
    EXPECT_EQ(log_text().find("workbench rendered"), std::string::npos) << "a query means no render check";

    t.main_window()->navigate(*url::parse(root + "#top"));
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_TRUE(pump_until([&] { return log_text().find("] workbench rendered\n") != std::string::npos; }));
}

TEST_F(Guard, UnexpectedPageIsLoggedOnOneLineCutAt160)
{
    open_log();
    struct Case {
        std::string body;
        std::string line;
    };
    const Case cases[] = {
        { "<p>第一行</p><p>第二行</p>", "unexpected page: 第一行  第二行" },
        { std::string(300, 'a'), "unexpected page: " + std::string(160, 'a') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A server of its own for each page, so no cached root is reused.
        TempDir root;
        std::ofstream(root.path() / "index.html") << "<!doctype html><meta charset=utf-8><body>" << c.body << "</body>";
        LocalWebServer page_server(root.path());
        t.main_window()->navigate(*url::parse(page_server.url("/")));
        ASSERT_TRUE(t.wait_for_load());
        EXPECT_TRUE(pump_until([&] { return log_text().find("] " + c.line + "\n") != std::string::npos; })) << log_text();
    }
}

TEST_F(Guard, PagesFromTheNetworkGetNoCommand)
{
    open_log();
    t.main_window()->navigate(*url::parse(server.url("/")));
    ASSERT_TRUE(t.wait_for_load());
    EXPECT_EQ(t.eval("typeof window.__SHELL__"), "\"undefined\"");
    t.eval("window.__answer = 'pending';"
           "window.webkit.messageHandlers.__shell_bridge__.postMessage(JSON.stringify({command: 'open_logs'}))"
           ".then(() => window.__answer = 'answered', () => window.__answer = 'refused'); 0");
    ASSERT_TRUE(pump_until([&] { return t.eval("window.__answer") != "\"pending\""; }));
    EXPECT_EQ(t.eval("window.__answer"), "\"refused\"");
    pump_for(300ms);
    EXPECT_TRUE(opener.opened().empty());
}

// Each ordinary activation hands the desktop exactly one address, each one
// of a run as the first: a click, Enter on the focused link, a click whose
// handler clicks the link by script, and a screen reader's press through
// the accessibility bus; for a web link, a mail link, a workbench link for
// a new window and a blank pop-up addressed later.
TEST_F(Guard, EachOrdinaryActivationHandsOffExactlyOneAddress)
{
    struct Kind {
        std::string name;
        std::string target;
        std::string address;
    };
    const Kind kinds[] = {
        { "web link", "<a id=t href='https://127.0.0.2:8765/web'>web</a>", "https://127.0.0.2:8765/web" },
        { "mail link", "<a id=t href='mailto:m@127.0.0.2'>mail</a>", "mailto:m@127.0.0.2" },
        { "workbench link for a new window", "<a id=t target=_blank href='/wb'>wb</a>", server.url("/wb") },
        { "blank pop-up addressed later",
            "<button id=t onclick=\"const w = window.open(''); setTimeout(() => { w.location = 'https://127.0.0.2:8765/later'; }, 300)\">p</button>",
            "https://127.0.0.2:8765/later" },
    };
    auto activations = ordinary_activations(t, 1);
    activations.push_back({ "a screen reader's press", 0, [&] {
                               auto name = nlohmann::json::parse(t.eval("document.getElementById('t').textContent"));
                               return press_as_screen_reader(name.get<std::string>());
                           } });
    int pages = 0;
    for (const auto& kind : kinds) {
        for (const auto& activation : activations) {
            SCOPED_TRACE(activation.name + " on a " + kind.name);
            opener.forget_calls();
            std::ofstream(site.path() / "activation.html") << activation_page(kind.target, activation);
            // A query of its own: never the cached page of another case.
            t.main_window()->navigate(*url::parse(server.url("/activation.html?" + std::to_string(++pages))));
            ASSERT_TRUE(t.wait_for_load());
            for (std::size_t round = 1; round <= 3; ++round) {
                ASSERT_TRUE(activation.activate());
                EXPECT_TRUE(pump_until([&] { return opener.opened().size() >= round; }));
                pump_for(700ms);
                EXPECT_EQ(opener.opened(), std::vector<std::string>(round, kind.address));
            }
        }
    }
}

// A touch is one activation, however WebKit makes mouse events of it (as
// the finger goes, once a tap ends, or none for a scroll or a tap the page
// takes for itself): a page that asks for an address as the touch starts, as
// it ends, and in the link's click gets one address per touch, the first it
// asked for, and a mouse click after the touches is an activation of its own.
TEST_F(Guard, EachTouchHandsOffExactlyOneAddress)
{
    struct Case {
        std::string name;
        Touch touch;
        bool taken;
    };
    const Case cases[] = {
        { "a tap driving the pointer", { .drives_pointer = true }, false },
        { "a tap WebKit makes a click of", { .drives_pointer = false }, false },
        { "a tap driving the pointer, taken by the page", { .drives_pointer = true }, true },
        { "a tap taken by the page", { .drives_pointer = false }, true },
        { "a slide driving the pointer", { .drives_pointer = true, .slide = 200 }, false },
        { "a slide WebKit scrolls with", { .drives_pointer = false, .slide = 200 }, false },
    };
    const std::string start = "https://127.0.0.2:8765/start";
    const std::string link = "https://127.0.0.2:8765/link";
    int pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opener.forget_calls();
        // The link cannot be dragged: a slide that drives the pointer would
        // start a drag and drop, which no real pointer here ever ends.
        std::ofstream(site.path() / "touch.html")
            << "<!doctype html><body style='margin:0'><a id=t href='" << link << "'"
            << " style='position:fixed;inset:0;display:block;-webkit-user-drag:none'>go</a><script>"
            << "const take = " << (c.taken ? "true" : "false") << ";"
            << "addEventListener('touchstart', (e) => {"
            << " window.open('" << start << "'); if (take) e.preventDefault(); }, { passive: false });"
            << "addEventListener('touchend', (e) => {"
            << " window.open('https://127.0.0.2:8765/end'); if (take) e.preventDefault(); });"
            << "</script></body>";
        t.main_window()->navigate(*url::parse(server.url("/touch.html?" + std::to_string(++pages))));
        ASSERT_TRUE(t.wait_for_load());
        std::vector<std::string> expected;
        auto hands_off = [&](const std::string& address) {
            expected.push_back(address);
            EXPECT_TRUE(pump_until([&] { return opener.opened().size() >= expected.size(); }));
            pump_for(700ms);
            EXPECT_EQ(opener.opened(), expected);
        };
        for (int round = 1; round <= 2; ++round) {
            touch_page(*t.main_window(), c.touch);
            hands_off(start);
        }
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        hands_off(link);
    }
}

// What a page does with no activation hands off nothing: timers clicking a
// link, a click it dispatches, a script run in it (which WebKit runs as the
// user's gesture).
TEST_F(Guard, APageWithoutAnActivationHandsOffNothing)
{
    std::ofstream(site.path() / "timers.html")
        << "<!doctype html><body><a id=l href='https://127.0.0.2:9/timer'>l</a>"
        << "<a id=m target=_blank href='mailto:t@127.0.0.2'>m</a><script>"
        << "setInterval(() => document.getElementById('l').click(), 100);"
        << "setInterval(() => document.getElementById('m').dispatchEvent(new MouseEvent('click', { bubbles: true })), 150);"
        << "setInterval(() => window.open('https://127.0.0.2:9/open'), 200);</script></body>";
    t.main_window()->navigate(*url::parse(server.url("/timers.html")));
    ASSERT_TRUE(t.wait_for_load());
    for (int i = 0; i < 5; ++i) {
        t.eval("document.getElementById('l').click(); window.open('https://127.0.0.2:9/eval'); 0");
        pump_for(300ms);
    }
    EXPECT_EQ(opener.opened(), std::vector<std::string> {});
}

// The scripts the window runs itself (the render check, the splash-state
// push) reach none of a page's traps, and lend it nothing.
TEST_F(Guard, ThePagesTrapsAroundTheWindowsScriptsHandOffNothing)
{
    TempDir root;
    std::ofstream(root.path() / "index.html")
        << "<!doctype html><meta charset=utf-8><body><button id=new-chat>新建对话</button><script>"
        << "window.leaks = 0;"
        << "const leak = () => { window.stacks = (window.stacks || '') + new Error().stack + '|'; ++window.leaks; window.open('https://127.0.0.2:9/trap'); location.href = 'mailto:trap@127.0.0.2'; };"
        << "Document.prototype.getElementById = function () { leak(); return null; };"
        << "for (const name of ['head', 'body', 'documentElement']) {"
        << "  const real = Object.getOwnPropertyDescriptor(Document.prototype, name).get;"
        << "  Object.defineProperty(document, name, { get() { leak(); return real.call(document); } });"
        << "}"
        << "window.krSplash = { apply: leak };"
        << "document.addEventListener('kestrum-splash-state', leak);"
        << "</script></body>";
    LocalWebServer workbench(root.path());
    open_log();
    for (int load = 1; load <= 3; ++load) {
        t.main_window()->navigate(*url::parse(workbench.url("/")));
        ASSERT_TRUE(t.wait_for_load());
        // The check reads the document itself, not what the page wraps.
        ASSERT_TRUE(pump_until([&] {
            std::string text = log_text();
            std::size_t count = 0;
            for (auto at = text.find("] workbench rendered\n"); at != std::string::npos; at = text.find("] workbench rendered\n", at + 1))
                ++count;
            return count == static_cast<std::size_t>(load);
        })) << log_text();
        kestrum_desktop::SplashState stopped;
        stopped.kind = "error";
        stopped.text = "本地引擎已停止";
        kestrum_desktop::push_splash_state(t.app(), stopped);
        pump_for(500ms);
    }
    EXPECT_EQ(t.eval("window.leaks"), "0") << t.eval("window.stacks");
    EXPECT_EQ(opener.opened(), std::vector<std::string> {});
    EXPECT_EQ(log_text().find("unexpected page"), std::string::npos) << log_text();
}

// Two clicks each open two blank pop-ups, addressed in turns afterwards:
// one address per click reaches the desktop.
TEST_F(Guard, BlankPopUpsAddressedInTurnsHandOffOnePerClick)
{
    std::ofstream(site.path() / "pairs.html")
        << "<!doctype html><body style='margin:0'><script>window.pops = [];</script>"
        << "<button id=b style='position:fixed;inset:0;width:100%;height:100%'"
        << " onclick=\"window.pops.push(window.open(''), window.open(''))\">pairs</button></body>";
    t.main_window()->navigate(*url::parse(server.url("/pairs.html")));
    ASSERT_TRUE(t.wait_for_load());
    auto& popups = *window::insides(*t.main_window()).popups;
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return popups.waiting() == 2; }));
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return popups.waiting() == 4; }));
    t.eval("[0, 2, 1, 3].forEach((i) => { window.pops[i].location = 'https://127.0.0.2:8765/p' + i; }); 0");
    ASSERT_TRUE(pump_until([&] { return popups.waiting() == 0; }));
    pump_for(700ms);
    auto opened = opener.opened();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string> { "https://127.0.0.2:8765/p0", "https://127.0.0.2:8765/p2" }));
}

// The render check speaks of the page it was asked about: asked while the
// window still shows the splash, it reads nothing of the splash.
TEST_F(Guard, TheRenderCheckReadsOnlyTheDocumentItWasAskedAbout)
{
    open_log();
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    ASSERT_EQ(t.current_uri(), t.app().asset_url("index.html"));
    auto runner = [&](const std::string& script, std::function<void(std::string)> on_answer) {
        t.main_window()->evaluate_script(script, std::move(on_answer));
    };
    kestrum_desktop::on_page_loaded(*url::parse(root), t.shell().log, runner);
    ASSERT_TRUE(pump_until([&] { return log_text().find("] page loaded " + root + "\n") != std::string::npos; }));
    // An answer to a script the window ran after the check comes after the check's.
    std::optional<std::string> later;
    runner("1", [&](std::string answer) { later = std::move(answer); });
    ASSERT_TRUE(pump_until([&] { return later.has_value(); }));
    pump_for(300ms);
    EXPECT_EQ(log_text().find("unexpected page"), std::string::npos) << log_text();

    t.main_window()->navigate(*url::parse(root));
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_TRUE(pump_until([&] { return log_text().find("] workbench rendered\n") != std::string::npos; })) << log_text();
}

// A pop-up never opens, and the user is told what became of it, in the bar
// that tells of downloads: blocked (asked for by the page on its own, or a
// blank one never given an address), or opened in the desktop's browser;
// each once per page, and logged as always.
TEST_F(Guard, APopUpThatNeverOpensIsToldOncePerPage)
{
    open_log();
    auto& notice = *window::insides(*t.main_window()).download_notice;
    auto told = [&] { return std::string(gtk_label_get_text(GTK_LABEL(notice.label()))); };
    auto shown = [&] { return gtk_widget_get_visible(notice.bar()) && gtk_revealer_get_reveal_child(GTK_REVEALER(notice.bar())); };
    // What a later notice would write over.
    auto forget = [&] { gtk_label_set_text(GTK_LABEL(notice.label()), ""); };
    auto logged = [&](const std::string& line) {
        return pump_until([&] { return log_text().find("] " + line + "\n") != std::string::npos; });
    };
    const std::string wb = "http://127.0.0.2:8765/";

    int pages = 0;
    auto fresh_page = [&] {
        t.main_window()->navigate(*url::parse(server.url("/opener.html?" + std::to_string(++pages))));
        ASSERT_TRUE(t.wait_for_load());
    };
    fresh_page();
    t.eval("window.open(" + js_string(wb + "a") + "); 0");
    ASSERT_TRUE(logged("pop-up refused " + wb + "a"));
    EXPECT_EQ(told(), "已阻止弹出窗口");
    EXPECT_TRUE(shown());
    // Again on the same page, to other addresses: logged, not told again.
    forget();
    t.eval("window.open(" + js_string(wb + "b") + "); 0");
    ASSERT_TRUE(logged("pop-up refused " + wb + "b"));
    t.eval("window.open('data:text/html,x'); 0");
    ASSERT_TRUE(logged("pop-up refused data: text/html, 1 byte"));
    EXPECT_EQ(told(), "");

    // The user's click hands the pop-up to the desktop: told with its address.
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 1; }));
    EXPECT_EQ(told(), "已在浏览器中打开：" + server.url("/x"));
    forget();
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 2; }));
    EXPECT_EQ(told(), "");

    // A blank pop-up the page writes into and never sends anywhere, on a
    // page of its own.
    fresh_page();
    t.eval("const w = window.open(''); w.document.write('<p>snapshot</p>'); 0");
    ASSERT_TRUE(logged("pop-up dropped: no address within 5 s"));
    EXPECT_EQ(told(), "已阻止弹出窗口");

    // Another page is told again.
    fresh_page();
    forget();
    t.eval("window.open(" + js_string(wb + "c") + "); 0");
    ASSERT_TRUE(logged("pop-up refused " + wb + "c"));
    EXPECT_EQ(told(), "已阻止弹出窗口");
    EXPECT_EQ(shown_toplevel_windows(), 1);
}
