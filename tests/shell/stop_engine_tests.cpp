#include "shell/stop_engine.h"

#include "shell/shell.h"

#include "engine/output_drain.h"
#include "support/files.h"
#include "support/kept_server.h"
#include "support/log_messages.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <future>
#include <signal.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono;
using kestrum_desktop::EngineProcess;
using kestrum_desktop::Shell;
using kestrum_desktop::stop_engine;
using test_support::keep_server;
using test_support::TempDir;

namespace {

template<typename Action>
milliseconds time_of(Action action)
{
    auto started = steady_clock::now();
    action();
    return duration_cast<milliseconds>(steady_clock::now() - started);
}

// Whether `action` returned before what it must not wait for (a deadline or
// a server's sleep of two minutes) could have passed; only bounds a hang.
template<typename Action>
bool returns_without_waiting(Action action)
{
    auto done = std::async(std::launch::async, action);
    return done.wait_for(seconds(60)) == std::future_status::ready;
}

constexpr milliseconds long_deadline = minutes(2);

} // namespace

TEST(StopEngine, NothingKeptReturnsAtOnce)
{
    Shell shell;
    EXPECT_TRUE(returns_without_waiting([&] { stop_engine(shell, long_deadline); }));
    EXPECT_FALSE(shell.engine_process.lock()->has_value());
}

TEST(StopEngine, ServerEndingOnClosedInputIsReapedWithoutSignal)
{
    TempDir dir;
    const fs::path marker = dir / "ended-cleanly";
    Shell shell;
    // `read` returns at end of input; only a server that was not killed
    // reaches the marker.
    pid_t pid = keep_server(shell.engine_process, "read line; touch '" + marker.string() + "'; exit 0");
    ASSERT_GT(pid, 0);

    EXPECT_TRUE(returns_without_waiting([&] { stop_engine(shell, long_deadline); })) << "waited for the deadline";
    EXPECT_TRUE(fs::exists(marker)) << "the server was killed instead of ending";
    EXPECT_TRUE(test_support::child_gone(pid)) << "not reaped";
    EXPECT_FALSE(shell.engine_process.lock()->has_value());
}

TEST(StopEngine, ServerIgnoringClosedInputIsKilledAtDeadline)
{
    Shell shell;
    // Reads to the end of its input, then goes on regardless.
    pid_t pid = keep_server(shell.engine_process, "read line; exec sleep 120");
    ASSERT_GT(pid, 0);

    milliseconds took {};
    EXPECT_TRUE(returns_without_waiting([&] { took = time_of([&] { stop_engine(shell, milliseconds(500)); }); }))
        << "waited for the server instead of killing it";
    EXPECT_GE(took, milliseconds(500)) << "killed before its deadline";
    EXPECT_TRUE(test_support::child_gone(pid)) << "killed but not reaped";
    EXPECT_FALSE(test_support::has_zombie_children());
}

TEST(StopEngine, DefaultDeadlineIsFiveSeconds)
{
    Shell shell;
    pid_t pid = keep_server(shell.engine_process, "exec sleep 120");
    ASSERT_GT(pid, 0);

    milliseconds took {};
    EXPECT_TRUE(returns_without_waiting([&] { took = time_of([&] { stop_engine(shell); }); }))
        << "waited for the server instead of killing it";
    EXPECT_GE(took, seconds(5));
    EXPECT_TRUE(test_support::child_gone(pid));
}

TEST(StopEngine, HoldsTheLockUntilTheServerIsReaped)
{
    TempDir dir;
    const fs::path input_closed = dir / "input-closed";
    Shell shell;
    pid_t pid = keep_server(shell.engine_process, "read line; touch '" + input_closed.string() + "'; exec sleep 30");
    ASSERT_GT(pid, 0);

    auto stopping = std::async(std::launch::async, [&] { stop_engine(shell, seconds(2)); });
    // The input is closed under the lock; from then on a locker must wait
    // until the server has been killed and reaped.
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(input_closed); }));
    {
        auto kept = shell.engine_process.lock();
        EXPECT_TRUE(test_support::child_gone(pid)) << "lock released before the server was reaped";
        EXPECT_FALSE(kept->has_value());
    }
    stopping.get();
}

TEST(StopEngine, ServerThatAlreadyEndedIsReapedAtFirstCheck)
{
    Shell shell;
    pid_t pid = keep_server(shell.engine_process, "exit 0");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test_support::wait_until([&] {
        auto entry = test_support::read_process_stat(pid);
        return entry && entry->state == 'Z';
    }));
    EXPECT_TRUE(returns_without_waiting([&] { stop_engine(shell, long_deadline); })) << "waited for the deadline";
    EXPECT_TRUE(test_support::child_gone(pid));
}

namespace {

// A server kept as a start-up keeps one: started as a tree, its output
// drained and followed to its end by the drain thread, which logs how it
// ended. Its helpers (one in a session of its own) note their pids in `dir`.
pid_t keep_followed_tree(Shell& shell, const TempDir& dir, const std::string& then, std::uint64_t serial)
{
    platform::Command command;
    command.program = "/bin/sh";
    command.args = { "-c",
        "sleep 300 & echo $! >> '" + (dir / "helpers").string() + "'; "
            + "setsid sh -c 'echo $$ >> \"" + (dir / "helpers").string() + "\"; exec sleep 300' & " + then };
    command.stdin_ = platform::Stdio::piped();
    command.stdout_ = platform::Stdio::piped();
    command.tree = platform::TreeKeeping { std::chrono::seconds(5) };
    auto spawned = platform::spawn(command);
    if (!std::holds_alternative<platform::ChildProcess>(spawned))
        return -1;
    auto child = std::get<platform::ChildProcess>(std::move(spawned));
    std::promise<bool> kept;
    kept.set_value(true);
    kestrum_desktop::ServerWatch watch { child.watch(), kept.get_future().share(), dir / "desktop.log", serial, {} };
    std::shared_future<void> end_logged = watch.end_logged->get_future().share();
    if (kestrum_desktop::start_output_drain(child.take_stdout(), {}, std::move(watch)) != 0)
        return -1;
    const pid_t keeper = child.pid();
    platform::UniqueFd input = child.take_stdin();
    shell.engine_process.replace(EngineProcess { std::move(child), std::move(input), serial, {}, end_logged });
    return keeper;
}

std::vector<pid_t> noted_pids(const fs::path& file)
{
    std::istringstream text(test_support::read_file(file));
    std::vector<pid_t> pids;
    for (pid_t pid; text >> pid;)
        pids.push_back(pid);
    return pids;
}

bool gone_for_good(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

// The server's helpers end with it, at once when it ends on its closed
// input, at the deadline's kill when it does not; one of them started a
// session of its own.
TEST(StopEngine, EndsTheServersHelpersToo)
{
    for (const char* then : { "read line; exit 0", "trap '' TERM HUP; read line; exec sleep 300" }) {
        TempDir dir;
        Shell shell;
        ASSERT_GT(keep_followed_tree(shell, dir, then, 1), 0);
        ASSERT_TRUE(test_support::wait_until([&] { return noted_pids(dir / "helpers").size() == 2; }));
        const auto helpers = noted_pids(dir / "helpers");

        stop_engine(shell, milliseconds(300));
        for (pid_t helper : helpers)
            EXPECT_TRUE(test_support::wait_until([&] { return gone_for_good(helper); }))
                << then << ": helper " << helper << " outlived the server";
    }
}

// However the server ends, the line of its end is in the log when the stop
// returns: the exit that follows cannot lose it.
TEST(StopEngine, TheServersEndIsLoggedBeforeTheStopReturnsEveryTime)
{
    TempDir dir;
    for (int close = 0; close < 20; ++close) {
        Shell shell;
        const bool ignores = close % 2 == 1;
        ASSERT_GT(keep_followed_tree(shell, dir, ignores ? "trap '' TERM HUP; read line; exec sleep 300" : "read line; exit 0",
                      static_cast<std::uint64_t>(close)),
            0);
        stop_engine(shell, milliseconds(200));
        const auto messages = test_support::shell_log_messages(dir / "desktop.log");
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(close + 1)) << "close " << close;
        EXPECT_EQ(messages.back(), ignores ? "workbench stopped: signal 9" : "workbench stopped: exit status 0")
            << "close " << close;
    }
}
