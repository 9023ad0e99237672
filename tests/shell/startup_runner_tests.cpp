// The start-up runner: one run at a time, the flag released before the
// error is shown, and the "error: " line only when the run had a record.

#include "log/log.h"
#include "shell/shell.h"
#include "shell/startup_runner.h"

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/times.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace kestrum_desktop;

namespace {

// What the error callback received. `flag_was_free` is sampled inside the callback, because after
// the runner has returned `starting` is clear anyway and no longer tells which came first, the
// release or the push.
struct Pushed {
    std::string text;
    std::string detail;
    // Starts false, so a callback that was never called also fails the check.
    bool flag_was_free = false;
};

} // namespace

TEST(StartupRunner, ASecondRunnerWhileOneWorksEndsAtOnce)
{
    Shell shell;
    std::atomic<int> runs { 0 };
    std::atomic<bool> release { false };
    auto slow_sequence = [&] {
        ++runs;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return RunOutcome::success();
    };
    std::thread first([&] { run_startup_runner(shell, slow_sequence, [](auto&, auto&) {}); });
    // Wait until the first run is inside its sequence. Otherwise the second call could take the
    // flag itself and spin here for good, as `release` is set only further down.
    while (runs == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    int pushes = 0;
    run_startup_runner(shell, slow_sequence, [&](auto&, auto&) { ++pushes; }); // returns at once
    // Both calls share the sequence, so a count of 1 shows that the second never entered it.
    EXPECT_EQ(runs, 1);
    // The runner turned away must leave the flag alone: it still belongs to the first run.
    EXPECT_TRUE(shell.starting);

    // Has to come before the join, since the first run loops until it sees this.
    release = true;
    first.join();
    EXPECT_FALSE(shell.starting);
    EXPECT_EQ(pushes, 0);
}

TEST(StartupRunner, FailureWithoutRecordShowsAnEmptyDetailAndLogsNothing)
{
    Shell shell;
    Pushed pushed;
    run_startup_runner(
        shell, [] { return RunOutcome::failure("没有找到内置运行时，也没有找到 kestrum 命令。请重新安装 Kestrum。"); },
        [&](const std::string& text, const std::string& detail) { pushed = { text, detail, !shell.starting }; });
    EXPECT_EQ(pushed.text, "没有找到内置运行时，也没有找到 kestrum 命令。请重新安装 Kestrum。");
    // The outcome carries no launch record, so there is no log path to show as the detail.
    EXPECT_EQ(pushed.detail, "");
    EXPECT_TRUE(pushed.flag_was_free);
}

TEST(StartupRunner, FailureWithRecordLogsTheErrorAndShowsTheLogPath)
{
    Shell shell;
    EngineLaunch launch;
    test_support::TempDir dir;
    launch.log_path = dir / "desktop.log";
    Pushed pushed;
    run_startup_runner(
        shell,
        [&] {
            // A run that has a record has cached it, which opens the log.
            shell.launch.replace(launch);
            return RunOutcome::failure("工作台没有返回地址", launch);
        },
        [&](const std::string& text, const std::string& detail) { pushed = { text, detail, !shell.starting }; });
    EXPECT_EQ(pushed.text, "工作台没有返回地址");
    EXPECT_EQ(pushed.detail, launch.log_path.string());
    EXPECT_TRUE(pushed.flag_was_free) << "a retry from the error card must find the flag free";

    // Read without waiting for the writer: the error line has to be in the file by the time the
    // runner returns.
    std::string log = test_support::read_file(launch.log_path);
    EXPECT_TRUE(log.starts_with("[desktop ")) << log;
    EXPECT_TRUE(log.ends_with("] error: 工作台没有返回地址\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// A run that the close ended shows no card and writes no "error: " line:
// the close is no failure of the start.
TEST(StartupRunner, ARunTheCloseEndedShowsAndLogsNothing)
{
    Shell shell;
    EngineLaunch launch;
    test_support::TempDir dir;
    launch.log_path = dir / "desktop.log";
    int pushes = 0;
    run_startup_runner(
        shell,
        [&] {
            shell.launch.replace(launch);
            // The outcome carries the record, so a log path is at hand; the silence comes from the
            // kind of outcome.
            return RunOutcome::exit_ended(launch);
        },
        [&](const std::string&, const std::string&) { ++pushes; });
    // A missing line proves nothing while writes may still be pending.
    shell.log.wait_written();
    EXPECT_EQ(pushes, 0);
    EXPECT_FALSE(shell.starting);
    EXPECT_EQ(test_support::read_file(launch.log_path), "");
}

TEST(StartupRunner, LongFailureMessagesAreShownAndLoggedCut)
{
    using test_support::times;
    // The limit counts characters, not bytes, and the "…" comes on top of it. The five-character
    // message repeated 4000 times has 20000 characters; 800 repeats make the 4000 that are kept.
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    } cases[] = {
        { "at the limit", times("端", 4000), times("端", 4000) },
        { "one character over", times("端", 4001), times("端", 4000) + "…" },
        { "sixty kilobytes of the engine's text", times("端口被占用", 4000), times("端口被占用", 800) + "…" },
        { "ASCII", std::string(20 << 20, 'm'), std::string(4000, 'm') + "…" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh shell and folder for each case, so the log holds this case's line alone and the
        // size bound below applies to one message.
        Shell shell;
        EngineLaunch launch;
        test_support::TempDir dir;
        launch.log_path = dir / "desktop.log";
        Pushed pushed;
        run_startup_runner(
            shell,
            [&] {
                shell.launch.replace(launch);
                return RunOutcome::failure(c.message, launch);
            },
            [&](const std::string& text, const std::string& detail) { pushed = { text, detail, !shell.starting }; });
        EXPECT_EQ(pushed.text, c.shown);
        std::string log = test_support::read_file(launch.log_path);
        // On failure only the size is printed, as an uncut log could run to 20 MiB.
        EXPECT_TRUE(log.ends_with("] error: " + c.shown + "\n")) << log.size() << " bytes";
        // 4000 characters of three UTF-8 bytes make 12000, the "…" adds 3, and up to 96 bytes
        // remain for the line's prefix and newline.
        EXPECT_LT(log.size(), 12100u);
    }
}

TEST(StartupRunner, SuccessPushesNothing)
{
    Shell shell;
    int pushes = 0;
    run_startup_runner(shell, [] { return RunOutcome::success(); }, [&](auto&, auto&) { ++pushes; });
    EXPECT_EQ(pushes, 0);
    // Success has to release the flag as well, or no later start could run.
    EXPECT_FALSE(shell.starting);
}
