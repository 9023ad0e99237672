#include "startup_test_bed.h"

#include "support/times.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <regex>

using namespace kestrum_desktop;
using namespace engine_test;
using namespace std::string_literals;

namespace {

const std::string not_started = "工作台没有正常启动。";
const std::string good_line = "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:8765/\"}}\n";

class StartupSequence : public StartupTestBed {
protected:
    std::vector<std::string> expected_log_start(const fs::path& program)
    {
        return { std::string("Kestrum ") + kestrum_desktop::identity::version + " starting (" + program.string() + ")", "$ kestrum --json ui --no-browser" };
    }
};

// --- Every failure after the server has started -----------------------------

struct FailureRow {
    const char* name;
    std::string output;        // what the server prints
    bool closes_output;        // the server closes its output after printing
    std::string message;       // the error card's text
    bool killed;               // SIGKILL; otherwise only its input is closed
};

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class StartupFailure : public StartupSequence, public testing::WithParamInterface<FailureRow> {};

TEST_P(StartupFailure, ShowsTheMessageAndEndsTheServerAsTold)
{
    const FailureRow& row = GetParam();
    use_installed_command();
    engine_prints(row.output);
    if (row.closes_output)
        env.set("FAKE_ENGINE_CLOSE_OUTPUT", "1");

    RunOutcome outcome = run();

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, row.message);
    ASSERT_TRUE(outcome.launch.has_value());
    EXPECT_EQ(outcome.launch->program, installed_command());
    EXPECT_EQ(ui.pushes, status_stages());
    EXPECT_TRUE(ui.navigations.empty());
    EXPECT_FALSE(kept_server(shell.engine_process).has_value());
    // The sequence writes nothing about the failure itself.
    EXPECT_EQ(shell_log_messages(log_path()), expected_log_start(installed_command()));

    auto pids = server_pids();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_EQ(ended_on_closed_input(pids[0]), !row.killed);
}

INSTANTIATE_TEST_SUITE_P(Table, StartupFailure,
    testing::Values(
        FailureRow { "ClosedWithoutWriting", "", true, not_started, true },
        FailureRow { "NotJson", "server starting\n", false, not_started + "server starting\n", true },
        FailureRow { "BannerBeforeTheEventLine", "Kestrum engine 2.0\n" + good_line, false,
            not_started + "Kestrum engine 2.0\n", true },
        FailureRow { "LongLineCutAtThreeHundredCharacters", times("界", 400) + "\n", false,
            not_started + times("界", 300), true },
        FailureRow { "LineWithoutNewlineThenEndOfOutput", "oops", true, not_started + "oops", true },
        FailureRow { "OkFalseWithBothMessages",
            "{\"ok\":false,\"message\":\"外层\",\"data\":{\"message\":\"端口被占用\"}}\n", false, "端口被占用", true },
        FailureRow { "OkFalseWithOuterMessage", "{\"ok\":false,\"message\":\"外层\"}\n", false, "外层", true },
        FailureRow { "OkFalseWithoutMessages", "{\"ok\":false}\n", false, "未知错误", true },
        FailureRow { "JsonArray", "[{\"ok\":true}]\n", false, "未知错误", true },
        FailureRow { "NoAddress", "{\"ok\":true,\"data\":{}}\n", false, "工作台没有返回地址", false },
        FailureRow { "AddressNotAString", "{\"ok\":true,\"data\":{\"url\":8765}}\n", false, "工作台没有返回地址", false },
        FailureRow { "Localhost", "  {\"ok\":true,\"data\":{\"url\":\"http://localhost:8765/\"}}  \n", false,
            "拒绝打开非本机地址 http://localhost:8765/", true },
        FailureRow { "Https", "{\"ok\":true,\"data\":{\"url\":\"https://127.0.0.1:8765/\"}}\n", false,
            "拒绝打开非本机地址 https://127.0.0.1:8765/", true },
        // Each of these was once taken for a good line.
        FailureRow { "NulAfterTheEventLine", good_line.substr(0, good_line.size() - 1) + "\0 and more\n"s, false,
            not_started + good_line.substr(0, good_line.size() - 1) + "\0 and more\n"s, true },
        FailureRow { "AddressWithUserInfo", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:8765@example.com/\"}}\n", false,
            "拒绝打开非本机地址 http://127.0.0.1:8765@example.com/", true },
        FailureRow { "AddressWithPortOutOfRange", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:99999/\"}}\n", false,
            "拒绝打开非本机地址 http://127.0.0.1:99999/", true },
        FailureRow { "AddressWithPortNotANumber", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:abc/\"}}\n", false,
            "拒绝打开非本机地址 http://127.0.0.1:abc/", true },
        // A failure message far beyond the line limit: the line is refused
        // unread, with its start quoted.
        FailureRow { "TwentyMegabyteFailureMessage", "{\"ok\":false,\"message\":\"" + std::string(20 << 20, 'm') + "\"}\n", false,
            not_started + "{\"ok\":false,\"message\":\"" + std::string(300 - 23, 'm'), true },
        FailureRow { "InvalidUtf8", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:8765/\xFF\"}}\n", false,
            "工作台输出读取失败：stream did not contain valid UTF-8", false }),
    [](const testing::TestParamInfo<FailureRow>& entry) { return entry.param.name; });

// --- Success -------------------------------------------------------------------

TEST_F(StartupSequence, GoodLineKeepsTheServerAndNavigates)
{
    use_installed_command();
    env.set("PYTHONHOME", "/shell/python"); // scrubbed from the server
    ui.hold_shown = true;
    engine_prints("\xE3\x80\x80 {\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:8765/app?p=1#top\"}} \t\n"
                  "more output that nobody reads\n");

    RunOutcome outcome = run();

    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(ui.pushes, status_stages());
    EXPECT_EQ(ui.navigations, std::vector<std::string> { "http://127.0.0.1:8765/app?p=1#top" });

    auto expected_log = expected_log_start(installed_command());
    expected_log.push_back("workbench ready");
    EXPECT_EQ(shell_log_messages(log_path()), expected_log);

    auto pids = server_pids();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_EQ(kept_engine(shell.engine_process), pids[0]);
    EXPECT_EQ(server_file("args", pids[0]), "--json\nui\n--no-browser\n");
    std::string server_env = server_file("env", pids[0]);
    for (const char* entry : { "KR_UI_WATCH_STDIN=1\n", "KESTRUM_AGENT_NAME=desktop\n", "PYTHONUTF8=1\n",
             "PYTHONIOENCODING=utf-8\n", "PYTHONUNBUFFERED=1\n" })
        EXPECT_NE(server_env.find(entry), std::string::npos) << entry;
    EXPECT_EQ(server_env.find("PYTHONHOME="), std::string::npos);
    // The engine's error output lands in the log as it wrote it.
    EXPECT_NE(read_file(log_path()).find("\nserver error output " + std::to_string(pids[0]) + "\n"), std::string::npos);

    // The kept server runs until its input closes, then ends by itself.
    EXPECT_FALSE(process_ended(pids[0]));
    release_kept_server();
    EXPECT_TRUE(ended_on_closed_input(pids[0]));

    // An installed command never warms up, and nothing waits for its page.
    EXPECT_FALSE(ui.waiting_for_shown);
    EXPECT_FALSE(fs::exists(marker_path()));
    EXPECT_EQ(count_events("warm-up "), 0u);
}

TEST_F(StartupSequence, NavigatesToTheAddressAsParsed)
{
    use_installed_command();
    engine_prints("{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:08765/a/../b\"}}\n");

    RunOutcome outcome = run();

    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(ui.navigations, std::vector<std::string> { "http://127.0.0.1:8765/b" });
    EXPECT_EQ(shell_log_messages(log_path()).back(), "workbench ready");
}

TEST_F(StartupSequence, SecondSuccessReplacesTheKeptServerWithoutKillingIt)
{
    use_installed_command();
    engine_prints(good_line);
    ASSERT_TRUE(run().ok);
    ASSERT_TRUE(run().ok);

    auto pids = server_pids();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_EQ(kept_engine(shell.engine_process), pids[1]);
    EXPECT_TRUE(ended_on_closed_input(pids[0]));
    EXPECT_FALSE(process_ended(pids[1]));
}

// --- The program's close while the server is starting ------------------------

// The close takes a server that has not announced yet and closes its input;
// one that then says something on its error output and exits ends the run
// on an empty first line, which is the close's doing, not a failed start.
TEST_F(StartupSequence, AServerTheCloseEndedBeforeItAnnouncedIsNoFailure)
{
    use_installed_command();
    engine_prints("");
    auto running = std::async(std::launch::async, [&] { return run(); });
    ASSERT_TRUE(wait_until([&] { return shell.starting_server.lock()->has_value() && count_events("start ") == 1; }));

    // As the exit does it: the server is taken and its input closed.
    std::optional<StartingServer> taken = std::exchange(*shell.starting_server.lock(), std::nullopt);
    ASSERT_TRUE(taken.has_value());
    taken->stdin_writer.reset();

    RunOutcome outcome = running.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.ended_by_exit) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    ASSERT_TRUE(outcome.launch.has_value());
    EXPECT_TRUE(ended_on_closed_input(server_pids().at(0)));
    EXPECT_FALSE(kept_server(shell.engine_process).has_value());
    EXPECT_EQ(ui.pushes, status_stages());
}

// --- Failures before the server runs -------------------------------------------

TEST_F(StartupSequence, CommandWithoutExecutePermissionIsFoundButRefused)
{
    use_installed_command(fs::perms(0644));
    engine_prints(good_line);

    RunOutcome outcome = run();

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "无法启动工作台：Permission denied (os error 13)");
    ASSERT_TRUE(outcome.launch.has_value());
    EXPECT_EQ(outcome.launch->program, installed_command());
    EXPECT_EQ(shell_log_messages(log_path()), expected_log_start(installed_command()));
    EXPECT_EQ(ui.pushes, status_stages());
    EXPECT_TRUE(server_pids().empty());
}

TEST_F(StartupSequence, DiscoveryFailureLeavesNoRecordAndNoLineThenTheNextRunDiscoversAgain)
{
    for (const char* fixed : { "/opt/homebrew/bin/kestrum", "/usr/local/bin/kestrum" })
        if (fs::exists(fixed))
            GTEST_SKIP() << fixed << " exists on this machine";

    RunOutcome outcome = run();

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "没有找到内置运行时，也没有找到 kestrum 命令。请重新安装 Kestrum。");
    EXPECT_FALSE(outcome.launch.has_value());
    EXPECT_FALSE(shell.launch.copy().has_value());
    EXPECT_TRUE(ui.pushes.empty());
    EXPECT_TRUE(shell_log_messages(log_path()).empty());

    use_installed_command();
    engine_prints(good_line);
    outcome = run();
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_TRUE(shell.launch.copy().has_value());
}

TEST_F(StartupSequence, IncompleteRuntimeFailsBeforeAnyLine)
{
    use_builtin_runtime();
    fs::remove(runtime_dir() / "node/node");

    RunOutcome outcome = run();

    EXPECT_EQ(outcome.message, "内置运行时不完整：" + runtime_dir().string());
    EXPECT_FALSE(outcome.launch.has_value());
    EXPECT_TRUE(shell_log_messages(log_path()).empty());
}

// The retry settles nothing again: same record, same path. The log that
// grew past the limit meanwhile is rotated all the same, by the first line
// written to it, as any log that passes the limit while the program runs.
TEST_F(StartupSequence, RetryReusesTheCachedRecordWithoutSettlingAgain)
{
    // An oversized log from an earlier process is rotated by the first run.
    write_file(log_path(), std::string(4 * 1024 * 1024 + 1, 'o'));
    use_installed_command();
    engine_prints("not the event line\n");
    RunOutcome first = run();
    ASSERT_FALSE(first.ok);
    ASSERT_TRUE(fs::exists(log_path().string() + ".old"));
    fs::remove(log_path().string() + ".old");

    // Meanwhile the log has grown past the limit and another command has
    // appeared earlier on the path: neither matters to the retry.
    {
        std::ofstream grow(log_path(), std::ios::app | std::ios::binary);
        grow << std::string(4 * 1024 * 1024 + 1, 'g') << '\n';
    }
    install_fake_engine(world.root() / "elsewhere/kestrum");
    env.set("PATH", (world.root() / "elsewhere").string() + ":" + (world.root() / "bin").string() + ":/usr/bin:/bin");
    engine_prints(good_line);

    RunOutcome retry = run();

    ASSERT_TRUE(retry.ok) << retry.message;
    // The first run's lines and the growth went to the old generation; the
    // retry's lines start the new log.
    ASSERT_TRUE(fs::exists(log_path().string() + ".old"));
    EXPECT_EQ(shell_log_messages(log_path().string() + ".old"), expected_log_start(installed_command()));
    auto expected = expected_log_start(installed_command());
    expected.push_back("workbench ready");
    EXPECT_EQ(shell_log_messages(log_path()), expected);
}

// --- Warm-up of the built-in runtime --------------------------------------------

const std::regex warm_up_done(R"(engine warm-up done in [0-9]+(s|ms|µs|ns))");
const std::regex warm_up_failed(R"(engine warm-up failed in [0-9]+(s|ms|µs|ns))");

std::vector<std::string> warm_up_lines(const fs::path& log_path)
{
    std::vector<std::string> lines;
    for (const auto& message : shell_log_messages(log_path))
        if (message.rfind("engine warm-up ", 0) == 0)
            lines.push_back(message);
    return lines;
}

TEST_F(StartupSequence, BuiltInRuntimeWarmsUpOncePerVersion)
{
    use_builtin_runtime();
    env.set("PYTHONHOME", "/shell/python"); // scrubbed from the server, not from the warm-up
    engine_prints(good_line);

    RunOutcome outcome = run();
    ASSERT_TRUE(outcome.ok) << outcome.message;

    ASSERT_TRUE(wait_until([&] { return warm_up_lines(log_path()).size() == 1; }));
    EXPECT_TRUE(std::regex_match(warm_up_lines(log_path())[0], warm_up_done)) << warm_up_lines(log_path())[0];
    EXPECT_TRUE(wait_until([&] { return fs::is_regular_file(marker_path()); }));
    EXPECT_EQ(fs::file_size(marker_path()), 0u);

    auto pids = server_pids();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_EQ(server_file("args", pids[0]), "-m\nkestrum_cli\n--json\nui\n--no-browser\n");
    EXPECT_EQ(server_file("env", pids[0]).find("PYTHONHOME="), std::string::npos);
    EXPECT_EQ(read_file(state_dir() / "warm-up-args"),
        "-c\nimport kestrum_engine.cad, kestrum_engine.geometry, cadquery\n");
    std::string warm_env = read_file(state_dir() / "warm-up-env");
    EXPECT_NE(warm_env.find("PYTHONHOME=/shell/python\n"), std::string::npos);
    EXPECT_NE(warm_env.find("KR_NODE=" + (runtime_dir() / "node/node").string() + "\n"), std::string::npos);
    EXPECT_EQ(warm_env.find("KR_UI_WATCH_STDIN="), std::string::npos);
    EXPECT_NE(read_file(log_path()).find("\nwarm-up error output\n"), std::string::npos);

    auto messages = shell_log_messages(log_path());
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], std::string("Kestrum ") + kestrum_desktop::identity::version + " starting (" + (runtime_dir() / "python/bin/python3").string() + ")");
    EXPECT_EQ(messages[1], "$ kestrum --json ui --no-browser");
    EXPECT_EQ(messages[2], "workbench ready");

    // The next process of the same version finds the marker and skips it.
    release_kept_server();
    StartupState next_process;
    FakeUi next_ui;
    ASSERT_TRUE(run_startup_sequence(next_process.slots(), next_ui, paths).ok);
    EXPECT_EQ(next_ui.navigations, std::vector<std::string> { "http://127.0.0.1:8765/" });
    EXPECT_FALSE(wait_until([&] { return warm_up_lines(log_path()).size() > 1; }, std::chrono::milliseconds(500)));
    EXPECT_EQ(count_events("warm-up "), 1u);
    next_process.engine_process.replace(std::nullopt);
}

TEST_F(StartupSequence, WarmUpWaitsUntilTheWorkbenchIsShown)
{
    use_builtin_runtime();
    engine_prints(good_line);
    ui.hold_shown = true;

    ASSERT_TRUE(run().ok);
    ASSERT_TRUE(ui.waiting_for_shown) << "a due warm-up goes with the navigation";
    EXPECT_FALSE(wait_until([&] { return count_events("warm-up ") > 0; }, std::chrono::milliseconds(500)))
        << "the warm-up started before the workbench was shown";
    EXPECT_TRUE(warm_up_lines(log_path()).empty());

    ui.waiting_for_shown();
    ASSERT_TRUE(wait_until([&] { return warm_up_lines(log_path()).size() == 1; }));
    EXPECT_TRUE(std::regex_match(warm_up_lines(log_path())[0], warm_up_done)) << warm_up_lines(log_path())[0];
    EXPECT_EQ(count_events("warm-up "), 1u);
}

TEST_F(StartupSequence, FailedWarmUpLeavesNoMarkerAndIsTriedAgain)
{
    use_builtin_runtime();
    env.set("FAKE_WARM_UP_STATUS", "3");
    engine_prints(good_line);

    ASSERT_TRUE(run().ok);
    ASSERT_TRUE(wait_until([&] { return warm_up_lines(log_path()).size() == 1; }));
    EXPECT_TRUE(std::regex_match(warm_up_lines(log_path())[0], warm_up_failed)) << warm_up_lines(log_path())[0];
    EXPECT_FALSE(fs::exists(marker_path()));

    // The next successful start-up warms up again.
    release_kept_server();
    env.set("FAKE_WARM_UP_STATUS", "0");
    StartupState next_process;
    FakeUi next_ui;
    ASSERT_TRUE(run_startup_sequence(next_process.slots(), next_ui, paths).ok);
    ASSERT_TRUE(wait_until([&] { return warm_up_lines(log_path()).size() == 2; }));
    EXPECT_TRUE(std::regex_match(warm_up_lines(log_path())[1], warm_up_done));
    EXPECT_TRUE(wait_until([&] { return fs::exists(marker_path()); }));
    next_process.engine_process.replace(std::nullopt);
}

TEST_F(StartupSequence, FailedRunDoesNotWarmUp)
{
    use_builtin_runtime();
    engine_prints("{\"ok\":false}\n");
    ASSERT_FALSE(run().ok);
    EXPECT_FALSE(wait_until([&] { return !warm_up_lines(log_path()).empty(); }, std::chrono::milliseconds(300)));
}

} // namespace

// --- The kept server's end ---------------------------------------------------

TEST_F(StartupSequence, TheEndOfAKeptServerIsReportedUnderItsSerialAndARefusedOnesIsNot)
{
    use_installed_command();
    std::mutex mutex;
    std::vector<ServerEnd> ends;
    StartupSlots slots = shell.slots();
    slots.on_server_end = [&](const ServerEnd& end) {
        std::lock_guard lock(mutex);
        ends.push_back(end);
    };
    auto reported = [&] {
        std::lock_guard lock(mutex);
        return ends;
    };

    // Refused and killed: the run reports it; the drain only reaps.
    engine_prints("not json\n");
    ASSERT_FALSE(run_startup_sequence(slots, ui, paths).ok);
    engine_prints(good_line);
    ASSERT_TRUE(run_startup_sequence(slots, ui, paths).ok);
    std::uint64_t serial;
    pid_t pid;
    {
        auto kept = shell.engine_process.lock();
        ASSERT_TRUE(kept->has_value());
        serial = (*kept)->serial;
        pid = (*kept)->child.pid();
        EXPECT_EQ((*kept)->address, "http://127.0.0.1:8765/");
    }
    const pid_t refused_pid = server_pids().front();
    EXPECT_TRUE(wait_until([&] { return ::kill(refused_pid, 0) != 0 && errno == ESRCH; })) << "refused server not reaped";
    EXPECT_TRUE(reported().empty());

    ::kill(pid, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return !reported().empty(); }));
    EXPECT_EQ(reported().size(), 1u);
    EXPECT_EQ(reported()[0].serial, serial);
    EXPECT_EQ(reported()[0].message, "工作台已停止运行（信号 9）。");
    EXPECT_TRUE(wait_until([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; })) << "kept server not reaped";
    auto messages = shell_log_messages(log_path());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "workbench stopped: signal 9"), 1);
    EXPECT_EQ(messages.back(), "workbench stopped: signal 9");
    // Still in the slot: dropping it is the shell's decision, by the serial.
    EXPECT_TRUE(kept_server(shell.engine_process).has_value());
}
