// The drain thread of a workbench server, with real child processes: it sees
// the output end (or the server end while someone else holds its output),
// waits for the server, reaps it, logs how it ended and reports a kept
// server's end by its serial.

#include "engine/output_drain.h"
#include "engine/server_watch.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <mutex>

using namespace kestrum_desktop;
using namespace engine_test;
using namespace std::chrono_literals;

namespace {

// What the shell would be told, collected from the drain thread.
struct Reports {
    std::mutex mutex;
    std::vector<ServerEnd> ends;

    ServerEndHandler handler()
    {
        return [this](const ServerEnd& end) {
            std::lock_guard lock(mutex);
            ends.push_back(end);
        };
    }
    std::vector<ServerEnd> copy()
    {
        std::lock_guard lock(mutex);
        return ends;
    }
};

// A gone process: not running and not a zombie either.
bool fully_gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool running(pid_t pid)
{
    return !process_ended(pid);
}

class ServerWatchTest : public testing::Test {
protected:
    // Starts `script` under /bin/sh with its output drained and watched;
    // `kept` tells the drain what the run decided.
    platform::ChildProcess start(const std::string& script, std::optional<bool> kept = true,
        std::chrono::milliseconds grace = 1500ms)
    {
        platform::Command command;
        command.program = "/bin/sh";
        command.args = { "-c", script };
        command.stdout_ = platform::Stdio::piped();
        auto spawned = platform::spawn(command);
        EXPECT_TRUE(std::holds_alternative<platform::ChildProcess>(spawned));
        auto child = std::get<platform::ChildProcess>(std::move(spawned));
        verdict = std::promise<bool>();
        ServerWatch watch { child.watch(), verdict.get_future().share(), log_path(), 41, reports.handler(), grace };
        EXPECT_EQ(start_output_drain(child.take_stdout(), "", std::move(watch)), 0);
        if (kept)
            verdict.set_value(*kept);
        else
            verdict = std::promise<bool>(); // the run ended without a verdict
        return child;
    }

    fs::path log_path() const { return dir.path() / "desktop.log"; }
    std::vector<std::string> log() const { return shell_log_messages(log_path()); }

    TempDir dir;
    Reports reports;
    std::promise<bool> verdict;
};

struct EndRow {
    const char* name;
    std::string script;   // the server; "$$" is its pid
    bool killed;          // the test sends SIGKILL once it runs
    std::string log_line;
    std::string message;
};

void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }

class ServerEnds : public ServerWatchTest, public testing::WithParamInterface<EndRow> {};

TEST_P(ServerEnds, AreReapedLoggedAndReportedWithTheServersSerial)
{
    const EndRow& row = GetParam();
    platform::ChildProcess child = start(row.script);
    const pid_t pid = child.pid();
    if (row.killed) {
        ASSERT_TRUE(wait_until([&] { return running(pid); }));
        ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(wait_until([&] { return !reports.copy().empty(); }, 5s)) << "no report";
    auto ends = reports.copy();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].serial, 41u);
    EXPECT_EQ(ends[0].message, row.message);
    EXPECT_EQ(log(), std::vector<std::string> { row.log_line });
    // Reaped by the drain, while the owner still holds it: no zombie.
    EXPECT_TRUE(fully_gone(pid));
    EXPECT_TRUE(child.reaped());
}

INSTANTIATE_TEST_SUITE_P(Drain, ServerEnds,
    testing::Values(
        EndRow { "ExitsZero", "echo '{}'; exit 0", false, "workbench stopped: exit status 0", "工作台已停止运行（退出码 0）。" },
        EndRow { "ExitsThree", "echo '{}'; exit 3", false, "workbench stopped: exit status 3", "工作台已停止运行（退出码 3）。" },
        EndRow { "IsKilled", "echo '{}'; exec sleep 30", true, "workbench stopped: signal 9", "工作台已停止运行（信号 9）。" },
        EndRow { "ClosesItsOutputThenExitsWithinTheGrace", "exec 1>&-; sleep 0.3; exit 4", false,
            "workbench stopped: exit status 4", "工作台已停止运行（退出码 4）。" },
        // A child of the server keeps the output open: the server's own end counts.
        EndRow { "EndsWhileAnotherProcessHoldsItsOutput", "exec 2>/dev/null; sleep 5 & exit 6", false,
            "workbench stopped: exit status 6", "工作台已停止运行（退出码 6）。" }),
    [](const testing::TestParamInfo<EndRow>& row) { return std::string(row.param.name); });

TEST_F(ServerWatchTest, AServerThatClosesItsOutputAndKeepsRunningIsLeftAlone)
{
    platform::ChildProcess child = start("exec 1>&-; exec sleep 30", true, 300ms);
    const pid_t pid = child.pid();
    ASSERT_TRUE(wait_until([&] { return !log().empty(); }, 5s));
    EXPECT_EQ(log(), std::vector<std::string> { "workbench closed its output and keeps running" });
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(running(pid)) << "left alone, not killed";
    EXPECT_TRUE(reports.copy().empty()) << "no end to report";

    // When it does end later, it is reaped and reported at once.
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return !reports.copy().empty(); }, 5s));
    EXPECT_EQ(reports.copy()[0].message, "工作台已停止运行（信号 9）。");
    EXPECT_EQ(log().back(), "workbench stopped: signal 9");
    EXPECT_TRUE(fully_gone(pid));
}

TEST_F(ServerWatchTest, AServerTheRunGaveUpIsReapedWithoutALineOrAReport)
{
    for (std::optional<bool> decided : { std::optional<bool>(false), std::optional<bool>() }) {
        platform::ChildProcess child = start("echo '{}'; exit 3", decided);
        const pid_t pid = child.pid();
        child = platform::ChildProcess(); // abandoned, as a failed run does
        EXPECT_TRUE(wait_until([&] { return fully_gone(pid); }, 5s)) << "not reaped";
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(log().empty());
        EXPECT_TRUE(reports.copy().empty());
    }
}

} // namespace
