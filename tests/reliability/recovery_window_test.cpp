// Recovery in the real main window on WebKitGTK, with fake engines: the page
// process killed on the splash page and on the workbench, killed again and
// again, ended on request; the engine exiting, killed, closing its output,
// dying while a retry runs; the workbench refusing connections.

#include "engine_bed.h"
#include "harness.h"
#include "support/files.h"
#include "support/kept_server.h"
#include "support/log_messages.h"
#include "support/proc_reading.h"
#include "support/process_census.h"

#include "window/window_insides.h"
#include "shell/identity.h"
#include "shell/splash_commands.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace kestrum_test;
using namespace reliability;
using test_support::kept_server;
using test_support::LogReader;
using test_support::process_state;

namespace {

const std::string repeated_ends = "页面进程反复意外退出。";

class Recovery : public testing::Test {
protected:
    Recovery() { bed.env.set("RECOVERY_ENGINE_MODE", (bed.state() / "mode").string()); }
    // The kept server ends on its closed input.
    void TearDown() override { t.shell().engine_process.replace(std::nullopt); }

    void engine_mode(const std::string& mode) { test_support::write_file(bed.state() / "mode", mode); }

    // Starts a run as the page's "重试" does when no card is shown.
    void start_run() { kestrum_desktop::handle_command(t.app(), "retry", nullptr); }

    // One good run from the splash page, up to the rendered workbench.
    void reach_workbench()
    {
        engine_mode("good");
        t.open_main_window();
        start_run();
        ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 1 && !t.shell().starting; }))
            << test_support::read_file(bed.log_path());
    }

    // SIGKILL to every web process of this test: the page's, and any spare
    // one WebKit keeps. Gives how many there were.
    int kill_page_process()
    {
        int killed = 0;
        for (pid_t page_process : test_support::page_processes_of(0))
            killed += ::kill(page_process, SIGKILL) == 0;
        return killed;
    }

    // The engine itself under a kept server's keeper.
    static pid_t engine_of(pid_t server)
    {
        auto children = test_support::children_of(server);
        return children.empty() ? server : children.front().pid;
    }

    // Asks a serving engine to do `action` (see recovery_engine.py).
    void engine_does(pid_t server, const std::string& action)
    {
        const pid_t engine = engine_of(server);
        test_support::write_file(bed.state() / ("action." + std::to_string(engine)), action);
        ASSERT_EQ(::kill(engine, SIGUSR1), 0);
    }

    // The ports the engines announced, in order.
    std::vector<std::string> served_ports()
    {
        std::vector<std::string> ports;
        for (const auto& serving : bed.events().after("serving "))
            ports.push_back(serving.substr(serving.find(' ') + 1));
        return ports;
    }

    // The error card's message, when the window shows the error card.
    std::optional<std::string> card()
    {
        if (t.current_uri() != t.app().asset_url("index.html"))
            return std::nullopt;
        std::string shown = t.eval("document.getElementById('error-view').classList.contains('hidden') ? null"
                                   " : document.getElementById('error-text').textContent");
        if (shown.empty() || shown == "null")
            return std::nullopt;
        return nlohmann::json::parse(shown).get<std::string>();
    }
    // The error card's headline.
    std::string card_headline() { return nlohmann::json::parse(t.eval("document.getElementById('error-title').textContent")).get<std::string>(); }
    std::string card_log_path() { return nlohmann::json::parse(t.eval("document.getElementById('error-log').textContent")).get<std::string>(); }

    bool card_shows(const std::string& message)
    {
        return pump_until([&] { return card() == message; });
    }

    void click_retry() { t.eval("document.querySelector('[data-action=retry]').click(); 0"); }

    // The server ended and was reaped: no process, not even a zombie.
    static bool gone(pid_t pid) { return process_state(pid) == '\0'; }

    EngineBed bed { "recovery_engine.py" };
    LogReader log { bed.log_path() };
    TestApp t;
};

// --- The page process --------------------------------------------------------

// Killed while the run waits for the engine: the reloaded splash page asks
// for the state again, and the failure that comes later still reaches it.
TEST_F(Recovery, PageProcessKilledOnTheSplashStillShowsTheErrorThatFollows)
{
    engine_mode("fail_late");
    t.open_main_window();
    start_run();
    ASSERT_TRUE(pump_until([&] { return t.eval("document.getElementById('status-text').textContent") == "\"正在打开工作台\""; }));
    const std::size_t connected = log.count("splash connected");

    ASSERT_GT(kill_page_process(), 0);
    ASSERT_TRUE(pump_until([&] { return log.count("page process ended: crashed") == 1; })) << test_support::read_file(bed.log_path());
    EXPECT_TRUE(pump_until([&] { return log.count("splash connected") > connected; })) << "the splash page was not reloaded";
    EXPECT_TRUE(card_shows("引擎拒绝启动"));
    EXPECT_EQ(card_headline(), "Kestrum 没能启动") << "a start-up failure keeps the page's headline";
    EXPECT_EQ(card_log_path(), bed.log_path().string());
}

// Killed on the workbench: the workbench reloads its address from the same server.
TEST_F(Recovery, PageProcessKilledOnTheWorkbenchReloadsIt)
{
    ASSERT_NO_FATAL_FAILURE(reach_workbench());
    const std::string address = t.current_uri();
    const auto server = kept_server(t.shell().engine_process);

    ASSERT_GT(kill_page_process(), 0);
    ASSERT_TRUE(pump_until([&] { return log.count("page process ended: crashed") == 1; }));
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 2; })) << test_support::read_file(bed.log_path());
    EXPECT_EQ(t.current_uri(), address);
    EXPECT_EQ(kept_server(t.shell().engine_process), server);
    EXPECT_EQ(bed.events().after("start ").size(), 1u) << "no new server for a page crash";
}

// Four ends within a minute: no more reloading, the card instead; "重试"
// opens the workbench of the server that still runs. An end the program
// asked for counts for nothing.
TEST_F(Recovery, FourPageProcessEndsWithinAMinuteShowTheCardAndRetryBringsThePageBack)
{
    ASSERT_NO_FATAL_FAILURE(reach_workbench());
    const std::string address = t.current_uri();

    // Requested: no line, no reload, not counted.
    webkit_web_view_terminate_web_process(window::insides(*t.main_window()).web_view);
    pump_for(1s);
    EXPECT_EQ(log.count("page process ended: "), 0u);
    EXPECT_EQ(log.count("workbench rendered"), 1u) << "a requested end is not reloaded";
    t.main_window()->reload();
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 2; }));

    for (std::size_t kill = 1; kill <= 3; ++kill) {
        ASSERT_GT(kill_page_process(), 0);
        ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 2 + kill; }))
            << "reload after kill " << kill << "\n" << test_support::read_file(bed.log_path());
    }
    ASSERT_GT(kill_page_process(), 0);
    ASSERT_TRUE(card_shows(repeated_ends)) << test_support::read_file(bed.log_path());
    EXPECT_EQ(card_headline(), "工作台页面无法显示");
    EXPECT_EQ(card_log_path(), bed.log_path().string());
    EXPECT_EQ(log.count("page process ended: crashed"), 4u);
    EXPECT_TRUE(log.has("error: " + repeated_ends));
    EXPECT_EQ(log.count("workbench rendered"), 5u) << "the fourth end is not reloaded";

    // The log keeps a few "workbench rendered" lines of one page within
    // seconds; from here on the window itself is asked.
    auto shows_workbench = [&] {
        return t.current_uri() == address && t.eval("document.getElementById('new-chat') !== null") == "true";
    };
    click_retry();
    ASSERT_TRUE(pump_until(shows_workbench)) << test_support::read_file(bed.log_path());
    EXPECT_EQ(bed.events().after("start ").size(), 1u) << "the server still ran: no new start-up";

    // Counting starts afresh: one more end is reloaded, not carded.
    ASSERT_GT(kill_page_process(), 0);
    EXPECT_TRUE(pump_until([&] { return log.count("page process ended: crashed") == 5; }));
    EXPECT_TRUE(pump_until(shows_workbench));
    EXPECT_EQ(card(), std::nullopt) << "reloaded, not carded";
}

// The card's own page process killed, again and again: each time the splash
// page is loaded again and the card comes back with its text and buttons,
// and its "重试" still works.
TEST_F(Recovery, PageProcessKilledUnderTheCardBringsTheCardBackAndRetryWorks)
{
    ASSERT_NO_FATAL_FAILURE(reach_workbench());
    const std::string address = t.current_uri();
    for (std::size_t kill = 1; kill <= 3; ++kill) {
        ASSERT_GT(kill_page_process(), 0);
        ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 1 + kill; }));
    }
    ASSERT_GT(kill_page_process(), 0);
    ASSERT_TRUE(card_shows(repeated_ends)) << test_support::read_file(bed.log_path());

    for (std::size_t kill = 1; kill <= 2; ++kill) {
        SCOPED_TRACE("kill under the card " + std::to_string(kill));
        const std::size_t connected = log.count("splash connected");
        ASSERT_GT(kill_page_process(), 0);
        ASSERT_TRUE(pump_until([&] { return log.count("splash connected") > connected; }))
            << "the card's page was not loaded again\n" << test_support::read_file(bed.log_path());
        EXPECT_TRUE(card_shows(repeated_ends));
        EXPECT_EQ(card_headline(), "工作台页面无法显示");
        EXPECT_EQ(t.eval("document.querySelectorAll('#error-view [data-action]').length"), "2");
    }

    const std::size_t rendered = log.count("workbench rendered");
    click_retry();
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == rendered + 1; }))
        << test_support::read_file(bed.log_path());
    EXPECT_EQ(t.current_uri(), address);
}

// --- The engine ---------------------------------------------------------------

struct EngineEndRow {
    const char* name;
    std::string action; // "exit N", or "kill" for SIGKILL
    std::string line;
    std::string message;
};

void PrintTo(const EngineEndRow& row, std::ostream* out) { *out << row.name; }

class EngineEnd : public Recovery, public testing::WithParamInterface<EngineEndRow> {};

TEST_P(EngineEnd, ShowsTheCardLogsReapsAndRetryReachesANewWorkbench)
{
    const EngineEndRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(reach_workbench());
    const pid_t server = kept_server(t.shell().engine_process).value();

    if (row.action == "kill")
        ::kill(engine_of(server), SIGKILL);
    else
        engine_does(server, row.action);

    ASSERT_TRUE(card_shows(row.message)) << test_support::read_file(bed.log_path());
    EXPECT_EQ(card_headline(), "本地引擎已停止");
    EXPECT_EQ(card_log_path(), bed.log_path().string());
    EXPECT_TRUE(log.has(row.line));
    EXPECT_TRUE(log.has("error: " + row.message));
    EXPECT_TRUE(gone(server)) << "not reaped: state " << process_state(server);
    EXPECT_EQ(kept_server(t.shell().engine_process), std::nullopt);

    click_retry();
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 2 && !t.shell().starting; }))
        << test_support::read_file(bed.log_path());
    auto ports = served_ports();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_EQ(t.current_uri(), "http://127.0.0.1:" + ports[1] + "/");
    EXPECT_NE(kept_server(t.shell().engine_process), server);
    EXPECT_EQ(log.count(std::string("Kestrum ") + kestrum_desktop::identity::version + " starting ("), 2u)
        << "the same engine, from the cached launch";
}

INSTANTIATE_TEST_SUITE_P(Recovery, EngineEnd,
    testing::Values(
        EngineEndRow { "ExitsZero", "exit 0", "workbench stopped: exit status 0", "工作台已停止运行（退出码 0）。" },
        EngineEndRow { "ExitsThree", "exit 3", "workbench stopped: exit status 3", "工作台已停止运行（退出码 3）。" },
        EngineEndRow { "IsKilled", "kill", "workbench stopped: signal 9", "工作台已停止运行（信号 9）。" }),
    [](const testing::TestParamInfo<EngineEndRow>& row) { return std::string(row.param.name); });

TEST_F(Recovery, AnEngineThatClosesItsOutputAndKeepsRunningIsLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(reach_workbench());
    const pid_t server = kept_server(t.shell().engine_process).value();
    const std::string address = t.current_uri();

    engine_does(server, "close_output");
    ASSERT_TRUE(pump_until([&] { return log.has("workbench closed its output and keeps running"); }))
        << test_support::read_file(bed.log_path());
    pump_for(500ms);
    EXPECT_EQ(kept_server(t.shell().engine_process), server);
    EXPECT_NE(process_state(server), '\0');
    EXPECT_NE(process_state(server), 'Z');
    EXPECT_EQ(t.current_uri(), address);
    EXPECT_EQ(log.count("workbench stopped: "), 0u);
    EXPECT_EQ(log.count("error: "), 0u);
    EXPECT_EQ(t.shell().splash.copy().kind, "status");
}

// A retry replaces a server that takes its time to die, and an old server
// that dies while a retry's run is under way: neither shows a card; the
// window goes on to the new workbench.
TEST_F(Recovery, AnOldServerDyingWhileARetryRunsShowsNoCard)
{
    engine_mode("dies_slowly");
    t.open_main_window();
    start_run();
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 1 && !t.shell().starting; }));
    const pid_t first = kept_server(t.shell().engine_process).value();

    // Released by the next run; it exits 1.5 s after its input closed.
    engine_mode("slow");
    start_run();
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 2 && !t.shell().starting; }));
    const pid_t second = kept_server(t.shell().engine_process).value();
    ASSERT_TRUE(pump_until([&] { return log.has("workbench stopped: exit status 0"); }));
    EXPECT_TRUE(gone(first));

    // Dies on its own while the next run waits for its (slow) engine.
    engine_mode("slow");
    start_run();
    ASSERT_TRUE(pump_until([&] { return bed.events().after("start ").size() == 3; }));
    engine_does(second, "exit 3");
    ASSERT_TRUE(pump_until([&] { return log.has("workbench stopped: exit status 3"); }));
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 3 && !t.shell().starting; }))
        << test_support::read_file(bed.log_path());
    pump_for(500ms);

    EXPECT_TRUE(gone(second));
    EXPECT_EQ(log.count("error: "), 0u) << test_support::read_file(bed.log_path());
    EXPECT_EQ(t.shell().splash.copy().kind, "status");
    EXPECT_EQ(t.current_uri(), "http://127.0.0.1:" + served_ports().back() + "/");
}

// --- The workbench refusing connections ---------------------------------------

TEST_F(Recovery, AWorkbenchThatRefusesConnectionsOnReloadShowsTheCardNotWebKitsPage)
{
    ASSERT_NO_FATAL_FAILURE(reach_workbench());
    const pid_t server = kept_server(t.shell().engine_process).value();
    engine_does(server, "refuse");
    ASSERT_TRUE(pump_until([&] { return !bed.events().after("refusing ").empty(); }));

    t.main_window()->reload();
    ASSERT_TRUE(pump_until([&] { return card().value_or("").rfind("无法连接工作台：", 0) == 0; }))
        << t.current_uri() << "\n" << test_support::read_file(bed.log_path());
    const std::string message = card().value();
    EXPECT_GT(message.size(), std::string("无法连接工作台：").size()) << "WebKit's reason follows";
    EXPECT_EQ(card_headline(), "工作台没能打开");
    EXPECT_EQ(card_log_path(), bed.log_path().string());
    EXPECT_TRUE(log.has("error: " + message));
    EXPECT_EQ(t.current_uri(), t.app().asset_url("index.html"));

    // "重试" starts the engine again; the refusing server is released.
    click_retry();
    ASSERT_TRUE(pump_until([&] { return log.count("workbench rendered") == 2 && !t.shell().starting; }))
        << test_support::read_file(bed.log_path());
    EXPECT_TRUE(pump_until([&] { return gone(server); }));
    pump_for(300ms);
    EXPECT_EQ(log.count("error: "), 1u) << "no card for the released server";
}

} // namespace
