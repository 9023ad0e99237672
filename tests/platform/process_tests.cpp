/*
 * Starts real child processes and checks what they are given, what they hold open and how their
 * end is collected. Small helpers build a command, spawn it and read its pipes, and the tests
 * compare the child's output or its /proc entries with what was asked for. The later tests turn to
 * ownership: waiting, killing, dropping a child, and sharing its exit status with a watch. Two
 * orders matter throughout: output is read to its end before the wait, and a piped `cat` must lose
 * its input before it can finish.
 */
#include "platform/process.h"

#include "platform/os_error.h"
#include "platform/path_service.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace platform;
using test_support::lines_of;
using test_support::TempDir;

namespace {

// `program` with `args`; the environment and streams as the test then sets them.
Command command_for(std::string program, std::vector<std::string> args = {})
{
    Command command;
    command.program = std::move(program);
    command.args = std::move(args);
    return command;
}

// A failed spawn is recorded as a test failure and gives back an empty child, so the caller runs
// on. The fatal ASSERT macros cannot be used in a function that returns a value.
ChildProcess spawn_ok(Command& command)
{
    auto result = spawn(command);
    if (auto* error = std::get_if<SpawnError>(&result)) {
        ADD_FAILURE() << "spawn of " << command.program << " failed: " << error->message();
        return ChildProcess();
    }
    // The child sits inside a variant, so returning it does not move it by itself; the move hands
    // over ownership.
    return std::move(std::get<ChildProcess>(result));
}

// `cat` with its input and output piped: it echoes what it is given and
// ends when its input does.
ChildProcess spawn_piped_cat()
{
    Command command = command_for("cat");
    command.stdin_ = Stdio::piped();
    command.stdout_ = Stdio::piped();
    return spawn_ok(command);
}

// Takes the descriptor by value, so the pipe's reading end goes when this returns. The end comes
// only once no process holds the writing end any more.
std::string read_all(UniqueFd fd)
{
    std::string data;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal may interrupt the read before any data came; that is neither an end nor an
        // error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return data;
        data.append(buffer, static_cast<size_t>(n));
    }
}

// Expects one write to take everything, which suits the few bytes the tests send into an empty
// pipe. It returns void because ASSERT_EQ needs that.
void write_all(const UniqueFd& fd, const std::string& data)
{
    ASSERT_EQ(::write(fd.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

// Runs `command` with its output piped and returns everything it printed.
std::string output_of(Command& command)
{
    command.stdout_ = Stdio::piped();
    ChildProcess child = spawn_ok(command);
    // Read before waiting: a child with more output than the pipe holds would block on its write,
    // and the wait would never return.
    std::string output = read_all(child.take_stdout());
    auto status = child.wait();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << command.program;
    return output;
}

} // namespace

TEST(Spawn, PassesArgumentsVerbatim)
{
    // The shell takes the first word after its script as $0, so "zero" is missing from "$@" and
    // from the expected text. The brackets make the empty argument visible as [].
    Command command = command_for("/bin/sh", { "-c", R"(for a in "$@"; do printf '[%s]' "$a"; done)", "zero",
        "two words", "", "quote\"d", "$HOME", "*", "中文 ü" });
    EXPECT_EQ(output_of(command), "[two words][][quote\"d][$HOME][*][中文 ü]");
}

TEST(Spawn, SearchesPathAndPassesProgramAsFirstArgument)
{
    Command command = command_for("cat", { "/proc/self/cmdline" });
    // The arguments in /proc are separated by NUL bytes, so the length is given: 3 + 1 + 18 + 1 =
    // 23. Without it the string would end after "cat". The first argument is the name as asked
    // for, not the path it was found at.
    EXPECT_EQ(output_of(command), std::string("cat\0/proc/self/cmdline\0", 23));
}

TEST(Spawn, RemovesThenSetsEnvironmentInOrder)
{
    test_support::EnvGuard env;
    // Unset first, because setting a variable that exists would keep its old place. Set afresh,
    // the three stand in the order FIRST, GONE, SECOND, which the position checks rely on.
    env.unset("KT_FIRST");
    env.unset("KT_SECOND");
    env.unset("KT_GONE");
    env.unset("KT_ADDED");
    env.set("KT_FIRST", "1");
    env.set("KT_GONE", "1");
    env.set("KT_SECOND", "2");

    Command command = command_for("/usr/bin/env");
    // Removing a variable that does not exist must do no harm.
    command.env_remove = { "KT_GONE", "KT_NEVER_SET" };
    // KT_GONE is both removed and set, and survives because removals come first. KT_ADDED is set
    // twice, the second time to a value that itself contains "=".
    command.env_set = { { "KT_FIRST", "replaced" }, { "KT_ADDED", "a" }, { "KT_GONE", "back" }, { "KT_ADDED", "b=c" } };
    auto lines = lines_of(output_of(command));

    // Gives the index of the whole line, or the number of lines if it is not there.
    auto position = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    auto count_prefix = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // The index that stands for "not found". Presence is asserted before positions are compared,
    // since a missing line would otherwise count as coming last.
    const long missing = static_cast<long>(lines.size());

    // A setting replaces a variable where it stands...
    ASSERT_LT(position("KT_FIRST=replaced"), missing);
    ASSERT_LT(position("KT_SECOND=2"), missing);
    EXPECT_LT(position("KT_FIRST=replaced"), position("KT_SECOND=2"));
    // ...a removed one comes back only through a later setting, at the end...
    ASSERT_LT(position("KT_GONE=back"), missing);
    EXPECT_GT(position("KT_GONE=back"), position("KT_SECOND=2"));
    // ...and a variable set twice keeps its last value, once.
    EXPECT_LT(position("KT_ADDED=b=c"), missing);
    EXPECT_EQ(count_prefix("KT_ADDED="), 1);
    EXPECT_EQ(count_prefix("KT_FIRST="), 1);
    EXPECT_EQ(count_prefix("KT_GONE="), 1);
    // Other variables are passed on.
    EXPECT_LT(position("PATH=" + std::string(::getenv("PATH"))), missing);
}

TEST(Spawn, RemovesVariableEntirely)
{
    test_support::EnvGuard env;
    env.set("KT_REMOVED", "x");
    Command command = command_for("/usr/bin/env");
    command.env_remove = { "KT_REMOVED" };
    // The bare name is searched for, so a variable left with an empty value would fail too.
    EXPECT_EQ(output_of(command).find("KT_REMOVED"), std::string::npos);
}

// A relative base folder is the program's to ignore, not the engine's: the
// program falls back to the home for itself, its children get the value.
TEST(Spawn, ChildrenKeepTheRelativeBaseFoldersTheProgramIgnores)
{
    test_support::EnvGuard env;
    env.set("HOME", "/home/someone");
    env.set("XDG_DATA_HOME", "relative/data");
    env.set("XDG_CACHE_HOME", "relative/cache");
    // Called after the relative values are set, as it acts on the environment it finds: both
    // variables vanish from this process, and the folders then come from HOME.
    ignore_relative_base_folders();
    EXPECT_EQ(::getenv("XDG_DATA_HOME"), nullptr);
    EXPECT_EQ(::getenv("XDG_CACHE_HOME"), nullptr);
    EXPECT_EQ(user_data_dir(), std::filesystem::path("/home/someone/.local/share"));
    EXPECT_EQ(user_cache_dir(), std::filesystem::path("/home/someone/.cache"));

    Command before = command_for("/bin/sh", { "-c", R"(printf '%s|%s' "$XDG_DATA_HOME" "$XDG_CACHE_HOME")" });
    // The child gets back the values that getenv no longer shows here.
    EXPECT_EQ(output_of(before), "relative/data|relative/cache");

    // The program's own cache folder later stays its own too.
    use_own_cache_folder("/run/own-cache");
    EXPECT_STREQ(::getenv("XDG_CACHE_HOME"), "/run/own-cache");
    // The new value is in this process's environment, yet the user's cache folder is still worked
    // out from HOME.
    EXPECT_EQ(user_cache_dir(), std::filesystem::path("/home/someone/.cache"));
    Command after = command_for("/bin/sh", { "-c", R"(printf '%s|%s' "$XDG_DATA_HOME" "$XDG_CACHE_HOME")" });
    EXPECT_EQ(output_of(after), "relative/data|relative/cache");
}

TEST(Spawn, PipesStandardInputAndOutput)
{
    ChildProcess child = spawn_piped_cat();
    UniqueFd input = child.take_stdin();
    ASSERT_TRUE(input);
    // The 11 bytes fit in the pipe, so they can all be written before anything is read back.
    write_all(input, "hello\nworld");
    input.reset(); // end of input lets cat finish
    EXPECT_EQ(read_all(child.take_stdout()), "hello\nworld");
    EXPECT_TRUE(child.wait());
}

TEST(Spawn, PipesStandardError)
{
    Command command = command_for("/bin/sh", { "-c", "echo out; echo err >&2" });
    // Keeps "out" away from the test's own output, and leaves no pipe for take_stdout to give.
    command.stdout_ = Stdio::null();
    command.stderr_ = Stdio::piped();
    ChildProcess child = spawn_ok(command);
    EXPECT_FALSE(child.take_stdout()) << "no pipe was asked for";
    EXPECT_EQ(read_all(child.take_stderr()), "err\n");
    child.wait();
}

TEST(Spawn, NullDeviceGivesEndOfInputAndSwallowsOutput)
{
    TempDir dir;
    Command command = command_for("/bin/sh");
    // `cat` sees end of input at once; its output and the echo go nowhere.
    command.args = { "-c", "cat; echo gone; test \"$(readlink /proc/self/fd/0)\" = /dev/null && echo ok >&2" };
    command.stdin_ = Stdio::null();
    command.stdout_ = Stdio::null();
    // The descriptor is close-on-exec, so the child can have the file only through the standard
    // error that spawn sets up.
    UniqueFd log(::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    command.stderr_ = Stdio::file(std::move(log));
    ChildProcess child = spawn_ok(command);
    auto status = child.wait();
    ASSERT_TRUE(status && WIFEXITED(*status));
    // The "ok" is written only if descriptor 0 is /dev/null. An exact match also shows that `cat`
    // had no error to report.
    EXPECT_EQ(test_support::read_file(dir / "err"), "ok\n");
}

TEST(Spawn, FileStreamAppendsAfterExistingContent)
{
    TempDir dir;
    test_support::write_file(dir / "log", "before\n");
    Command command = command_for("/bin/sh", { "-c", "echo child" });
    // Without O_APPEND, writing would start at offset 0 and overwrite "before".
    command.stdout_ = Stdio::file(UniqueFd(::open((dir / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)));
    ChildProcess child = spawn_ok(command);
    child.wait();
    EXPECT_EQ(test_support::read_file(dir / "log"), "before\nchild\n");
}

TEST(Spawn, ChildKeepsOnlyStandardStreams)
{
    // A descriptor without close-on-exec, as a careless library might leave one.
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    // Both ends stay open here across the spawn, so that there is something the child could
    // inherit.
    UniqueFd leaky_read(leaky[0]), leaky_write(leaky[1]);

    Command command = command_for("cat"); // blocks on its input pipe until we close it
    command.stdin_ = Stdio::piped();
    command.stdout_ = Stdio::null();
    ChildProcess child = spawn_ok(command);

    // Lists the child's descriptors by number, as /proc names them. If the folder cannot be opened
    // the set is empty, which does not equal the expected three.
    auto open_fds = [&] {
        std::set<std::string> fds;
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid()) + "/fd", ec))
            fds.insert(item.path().filename());
        return fds;
    };
    const std::set<std::string> standard { "0", "1", "2" };
    // Start-up may open files briefly; a leaked descriptor would stay.
    bool only_standard = test_support::wait_until([&] { return open_fds() == standard; });
    // Read again for the failure message, as the poll keeps no set of its own.
    auto seen = open_fds();
    EXPECT_TRUE(only_standard) << "child holds " << seen.size() << " descriptors";

    // `cat` is blocked reading this pipe; waiting without closing it would hang the test.
    child.take_stdin().reset();
    child.wait();
}

TEST(Spawn, ParentEndsAreCloseOnExec)
{
    ChildProcess child = spawn_piped_cat();
    UniqueFd input = child.take_stdin();
    UniqueFd output = child.take_stdout();
    // Without the flag, another program started meanwhile could inherit the input's writing end,
    // and `cat` would not see the end of its input when this process closes it.
    EXPECT_TRUE(fcntl(input.get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(output.get(), F_GETFD) & FD_CLOEXEC);
    input.reset();
    child.wait();
}

TEST(Spawn, ChildStartsWithNoBlockedSignalsAndDefaultSigpipe)
{
    sigset_t blocked, previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // A blocked signal and an ignored one both survive exec, so the child would inherit these two
    // settings unless spawn resets them.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);
    struct sigaction ignore {}, previous_action {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous_action), 0);

    Command command = command_for("cat", { "/proc/self/status" });
    std::string status = output_of(command);

    // Both settings are restored before the checks, as a failing ASSERT would leave the test at
    // once.
    sigaction(SIGPIPE, &previous_action, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);

    EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
    auto ignored_at = status.find("SigIgn:\t");
    ASSERT_NE(ignored_at, std::string::npos);
    // The label and its tab take 8 characters, and the mask follows as 16 hexadecimal digits.
    unsigned long long ignored_mask = std::stoull(status.substr(ignored_at + 8, 16), nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12, or 0x1000.
    EXPECT_EQ(ignored_mask & (1ULL << (SIGPIPE - 1)), 0u);
}

TEST(SpawnErrors, ReportTheSystemText)
{
    TempDir dir;
    // With no execute bit at all, the start is refused even for root.
    test_support::write_file(dir / "not-executable", "#!/bin/sh\nexit 0\n", std::filesystem::perms(0644));

    // The last two rows fail alike, one with a full path and one after a search through PATH.
    struct Case {
        std::string program;
        std::string message;
    } cases[] = {
        { (dir / "not-executable").string(), "Permission denied (os error 13)" },
        { (dir / "missing").string(), "No such file or directory (os error 2)" },
        { "kestrum-no-such-program-on-path", "No such file or directory (os error 2)" },
    };
    for (const auto& c : cases) {
        Command command = command_for(c.program);
        auto result = spawn(command);
        ASSERT_TRUE(std::holds_alternative<SpawnError>(result)) << c.program;
        EXPECT_EQ(std::get<SpawnError>(result).message(), c.message) << c.program;
    }
    // A failed start must not leave a process behind for the caller to collect, as the caller has
    // no child to wait on.
    EXPECT_FALSE(test_support::has_zombie_children());
}

TEST(SpawnErrors, OsErrorText)
{
    EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EINVAL), "Invalid argument (os error 22)");
}

TEST(SpawnErrors, ArgumentWithNulIsRefused)
{
    // The length keeps the NUL inside the argument. Passed on as a C string it would end there,
    // and the program would get "a" instead of "a", NUL, "b".
    Command command = command_for("/bin/true", { std::string("a\0b", 3) });
    auto result = spawn(command);
    ASSERT_TRUE(std::holds_alternative<SpawnError>(result));
    EXPECT_EQ(std::get<SpawnError>(result).code, EINVAL);
}

TEST(ChildProcessWait, ReportsExitStatusAndKeepsIt)
{
    Command command = command_for("/bin/sh", { "-c", "exit 3" });
    ChildProcess child = spawn_ok(command);
    auto status = child.wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);
    EXPECT_TRUE(child.reaped());
    // The system gives an exit status out once, so these later answers have to come from the
    // stored one.
    EXPECT_EQ(child.try_wait(), status);
    EXPECT_EQ(child.wait(), status);
    child.kill(); // reaped: nothing is signalled
    // The pid may belong to some other process by now, so only an entry whose parent is this
    // process counts as a leftover.
    EXPECT_FALSE(test_support::read_process_stat(child.pid()) && test_support::read_process_stat(child.pid())->parent == ::getpid());
}

TEST(ChildProcessWait, TryWaitWhileRunningThenKill)
{
    Command command = command_for("sleep", { "30" });
    ChildProcess child = spawn_ok(command);
    // No status yet, and no blocking either: the child sleeps for 30 seconds.
    EXPECT_FALSE(child.try_wait());
    EXPECT_FALSE(child.reaped());
    child.kill();
    auto status = child.wait();
    ASSERT_TRUE(status);
    // Ended by the signal and not by an exit, so the status holds a signal number and no exit
    // code.
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGKILL);
}

TEST(ChildProcessWait, TryWaitSeesExitWithoutBlocking)
{
    Command command = command_for("/bin/sh", { "-c", "exit 0" });
    ChildProcess child = spawn_ok(command);
    std::optional<int> status;
    // The assignment inside the condition keeps the status that ended the poll, for the checks
    // below.
    EXPECT_TRUE(test_support::wait_until([&] { return (status = child.try_wait()).has_value(); }));
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
}

TEST(ChildProcessDrop, FinishedChildLeavesNoZombie)
{
    pid_t pid;
    {
        Command command = command_for("/bin/sh", { "-c", "exit 0" });
        ChildProcess child = spawn_ok(command);
        // Copied out, since the child object is gone by the time the pid is looked up.
        pid = child.pid();
    }
    // Polled, as the child may still be running when its owner is dropped and is then reaped a
    // little later.
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::child_gone(pid); }));
    EXPECT_FALSE(test_support::has_zombie_children());
}

TEST(ChildProcessDrop, RunningChildIsReapedInBackgroundWithoutBlocking)
{
    pid_t pid;
    {
        Command command = command_for("sleep", { "30" });
        ChildProcess child = spawn_ok(command);
        pid = child.pid();
    }
    // Still there: a drop that waited would have seen it end.
    ASSERT_FALSE(test_support::child_gone(pid)) << "drop waited for the child";
    // Not yet reaped by anyone, so the pid is still this child's.
    ::kill(pid, SIGKILL);
    // Nobody here waits for the child, so it can only disappear if something in the background
    // reaps it.
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::child_gone(pid); }));
}

TEST(ChildProcessDrop, MoveAssignmentHandsOverTheOldChild)
{
    Command first = command_for("/bin/sh", { "-c", "exit 0" });
    ChildProcess child = spawn_ok(first);
    pid_t old_pid = child.pid();

    Command second = command_for("/bin/sh", { "-c", "exit 4" });
    // The first child may still be running or be a zombie at this point. The assignment must pass
    // it on to be reaped, not just forget its pid.
    child = spawn_ok(second);
    EXPECT_NE(child.pid(), old_pid);
    auto status = child.wait();
    ASSERT_TRUE(status);
    // The exit codes differ, 0 and 4, so this shows which child the status belongs to.
    EXPECT_EQ(WEXITSTATUS(*status), 4);
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::child_gone(old_pid); }));
}

// Owner and watch share one record of the child: whoever sees the end first
// reaps it, the other gets the same status, and nothing waits or signals
// after the reap.
TEST(ChildWatch, WaitsForTheEndAndSharesTheStatusWithTheOwner)
{
    // The sleep outlasts the 50 ms wait below and ends well within the 5 s one, so both outcomes
    // of wait_for are seen.
    Command command = command_for("/bin/sh", { "-c", "sleep 0.3; exit 5" });
    ChildProcess child = spawn_ok(command);
    ChildWatch watch = child.watch();
    EXPECT_TRUE(watch.watches(child));
    EXPECT_EQ(watch.pid(), child.pid());
    EXPECT_GE(watch.exit_fd(), 0) << "this kernel has pidfds";

    EXPECT_FALSE(watch.wait_for(std::chrono::milliseconds(50))) << "still sleeping";
    auto status = watch.wait_for(std::chrono::seconds(5));
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 5);
    // The owner has not waited itself; it knows of the end through the record it shares with the
    // watch.
    EXPECT_TRUE(child.reaped());
    EXPECT_TRUE(watch.reaped());
    EXPECT_EQ(child.try_wait(), status);
    EXPECT_EQ(child.wait(), status);
    child.kill(); // reaped: nothing is signalled
    EXPECT_TRUE(test_support::child_gone(child.pid()));
}

TEST(ChildWatch, OwnerAndWatchWaitingTogetherReapOnce)
{
    // Which side sees the end first varies from run to run, so the race is repeated.
    for (int round = 0; round < 20; ++round) {
        Command command = command_for("/bin/sh", { "-c", "exit 7" });
        ChildProcess child = spawn_ok(command);
        ChildWatch watch = child.watch();
        std::optional<int> seen_by_watch;
        // The watch blocks in its own thread while the owner polls here. If both reaped on their
        // own, the later one would find no child left and have no status.
        std::thread waiter([&] { seen_by_watch = watch.wait(); });
        std::optional<int> seen_by_owner;
        while (!(seen_by_owner = child.try_wait()))
            std::this_thread::yield();
        waiter.join();
        // The waiter's result is read only after the join, which makes its write visible here.
        ASSERT_TRUE(seen_by_watch && seen_by_owner) << "round " << round;
        EXPECT_EQ(*seen_by_watch, *seen_by_owner);
        EXPECT_EQ(WEXITSTATUS(*seen_by_owner), 7);
    }
    EXPECT_FALSE(test_support::has_zombie_children());
}

TEST(ChildWatch, KeepsTheChildAfterItsOwnerIsDropped)
{
    ChildWatch watch;
    {
        Command command = command_for("/bin/sh", { "-c", "sleep 0.2; exit 2" });
        ChildProcess child = spawn_ok(command);
        // The watch outlives the block and the owner in it, so the child still has a holder when
        // the owner goes.
        watch = child.watch();
    }
    // The watch is the only waiter left: no background reaper took the status.
    auto status = watch.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    // The watch still knows the pid after the reap, and the child is no longer in the process
    // table.
    EXPECT_TRUE(test_support::child_gone(watch.pid()));
}

TEST(ChildWatch, LastHolderGoneWhileTheChildRunsLeavesItToTheReaper)
{
    pid_t pid;
    {
        Command command = command_for("sleep", { "30" });
        ChildProcess child = spawn_ok(command);
        ChildWatch watch = child.watch();
        pid = child.pid();
        // Assigning an empty child drops the owner while the watch still holds on. The watch goes
        // at the end of the block, as the last holder.
        child = ChildProcess();
        EXPECT_FALSE(watch.wait_for(std::chrono::milliseconds(20)));
    }
    // Letting go neither waits for the child nor kills it.
    ASSERT_FALSE(test_support::child_gone(pid));
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::child_gone(pid); }));
}

TEST(ChildWatch, AnEmptyWatchHasNothingToWaitFor)
{
    ChildWatch watch;
    EXPECT_EQ(watch.pid(), -1);
    EXPECT_EQ(watch.exit_fd(), -1);
    // Both waits come back without a status; the one without a time limit must not block when
    // there is no child.
    EXPECT_FALSE(watch.wait());
    EXPECT_FALSE(watch.wait_for(std::chrono::milliseconds(1)));
    // Both sides are empty here, and two missing children must not count as the same child.
    EXPECT_FALSE(watch.watches(ChildProcess()));
}
