// Children the program lets go of: one thread reaps them all, and those meant
// to end with the program are waited for and then killed.

#include "platform/child_reaper.h"

#include "support/process_census.h"
#include "support/proc_reading.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

using namespace platform;

namespace {

ChildProcess start(const std::string& script)
{
    Command command;
    command.program = "/bin/sh";
    command.args = { "-c", script };
    auto started = spawn(command);
    if (auto* error = std::get_if<SpawnError>(&started)) {
        ADD_FAILURE() << error->message();
        return ChildProcess();
    }
    return std::move(std::get<ChildProcess>(started));
}

} // namespace

TEST(ChildReaper, ManyLingeringChildrenShareOneThread)
{
    int threads_before = test_support::take_census().threads;
    std::vector<pid_t> pids;
    for (int i = 0; i < 40; ++i) {
        ChildProcess child = start("exec sleep 30");
        pids.push_back(child.pid());
        release_child(std::move(child), Release::EndAtExit);
    }
    // The reaper's own thread, if this is its first child: never one per child.
    EXPECT_LE(test_support::take_census().threads, threads_before + 1);
    EXPECT_GE(released_children_running(), pids.size());

    EXPECT_EQ(end_released_children(std::chrono::milliseconds(0)), pids.size());
    for (pid_t pid : pids)
        EXPECT_TRUE(test_support::child_gone(pid)) << pid;
    EXPECT_FALSE(test_support::has_zombie_children());
}

TEST(ChildReaper, EndedChildrenAreReapedWithoutAnyoneAsking)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 10; ++i) {
        ChildProcess child = start("sleep 0.1");
        pids.push_back(child.pid());
        release_child(std::move(child), i % 2 ? Release::RunOn : Release::EndAtExit);
    }
    for (pid_t pid : pids)
        EXPECT_TRUE(test_support::wait_until([&] { return test_support::child_gone(pid); })) << pid;
    EXPECT_FALSE(test_support::has_zombie_children());
}

TEST(ChildReaper, AtExitTheChildrenMeantToEndAreAwaitedThenKilled)
{
    ChildProcess quick = start("sleep 0.2");
    ChildProcess lingering = start("exec sleep 30");
    ChildProcess independent = start("exec sleep 30");
    pid_t quick_pid = quick.pid(), lingering_pid = lingering.pid(), independent_pid = independent.pid();
    release_child(std::move(quick), Release::EndAtExit);
    release_child(std::move(lingering), Release::EndAtExit);
    release_child(std::move(independent), Release::RunOn);

    // The quick one ends within the patience on its own; only the lingering
    // one is killed.
    EXPECT_EQ(end_released_children(std::chrono::seconds(2)), 1u);
    EXPECT_TRUE(test_support::child_gone(quick_pid));
    EXPECT_TRUE(test_support::child_gone(lingering_pid));
    EXPECT_TRUE(test_support::process_running(independent_pid)) << "a child let run on is not ended";

    ::kill(independent_pid, SIGKILL); // not reaped yet: it was running
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::child_gone(independent_pid); }));
}
