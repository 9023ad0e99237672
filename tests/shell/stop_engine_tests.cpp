#include "shell/stop_engine.h"

#include "shell/shell.h"

#include "support/kept_server.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <future>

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

} // namespace

TEST(StopEngine, NothingKeptReturnsAtOnce)
{
    Shell shell;
    auto took = time_of([&] { stop_engine(shell); });
    EXPECT_LT(took, seconds(1));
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

    auto took = time_of([&] { stop_engine(shell); });
    EXPECT_LT(took, seconds(4)) << "well within the 5 s deadline";
    EXPECT_TRUE(fs::exists(marker)) << "the server was killed instead of ending";
    EXPECT_TRUE(test_support::child_gone(pid)) << "not reaped";
    EXPECT_FALSE(shell.engine_process.lock()->has_value());
}

TEST(StopEngine, ServerIgnoringClosedInputIsKilledAtDeadline)
{
    Shell shell;
    // Reads to the end of its input, then goes on regardless.
    pid_t pid = keep_server(shell.engine_process, "read line; exec sleep 30");
    ASSERT_GT(pid, 0);

    auto took = time_of([&] { stop_engine(shell, milliseconds(500)); });
    EXPECT_GE(took, milliseconds(500));
    EXPECT_LT(took, seconds(5));
    EXPECT_TRUE(test_support::child_gone(pid)) << "killed but not reaped";
    EXPECT_FALSE(test_support::has_zombie_children());
}

TEST(StopEngine, DefaultDeadlineIsFiveSeconds)
{
    Shell shell;
    pid_t pid = keep_server(shell.engine_process, "exec sleep 60");
    ASSERT_GT(pid, 0);

    auto took = time_of([&] { stop_engine(shell); });
    EXPECT_GE(took, seconds(5));
    EXPECT_LT(took, seconds(8));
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
    auto took = time_of([&] { stop_engine(shell, seconds(5)); });
    EXPECT_LT(took, seconds(2));
    EXPECT_TRUE(test_support::child_gone(pid));
}
