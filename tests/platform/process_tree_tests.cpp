// A child started as a tree ends as a whole: with its own end, when it is
// killed, and when the program that started it dies, helpers in sessions of
// their own included; and what it writes after the program died is kept.

#include "platform/process.h"

#include "support/files.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <regex>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;
using test_support::TempDir;

namespace {

// The way an engine starts its helpers: one beside it, one after setsid()
// in a session of its own. Both note their pids, then `then` runs.
std::string with_helpers(const TempDir& dir, const std::string& then)
{
    return "sleep 300 & echo $! > '" + (dir / "helper").string() + "'; "
        + "setsid sh -c 'echo $$ > \"" + (dir / "session-helper").string() + "\"; exec sleep 300' & "
        + "echo $$ $(cut -d' ' -f5 /proc/$$/stat) > '" + (dir / "child").string() + "'; " + then;
}

std::vector<pid_t> pids_in(const std::filesystem::path& file)
{
    std::istringstream text(test_support::read_file(file));
    std::vector<pid_t> pids;
    for (pid_t pid; text >> pid;)
        pids.push_back(pid);
    return pids;
}

bool helpers_noted(const TempDir& dir)
{
    return pids_in(dir / "helper").size() == 1 && pids_in(dir / "session-helper").size() == 1
        && pids_in(dir / "child").size() == 2;
}

std::vector<pid_t> tree_of(const TempDir& dir)
{
    return { pids_in(dir / "child")[0], pids_in(dir / "helper")[0], pids_in(dir / "session-helper")[0] };
}

// Gone for good: not even a zombie left.
bool all_gone(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids)
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            return false;
    return true;
}

Command tree_command(const std::string& script, std::chrono::milliseconds grace = 5s)
{
    Command command;
    command.program = "/bin/sh";
    command.args = { "-c", script };
    command.stdin_ = Stdio::piped();
    command.stdout_ = Stdio::null();
    command.tree = TreeKeeping { grace };
    return command;
}

} // namespace

TEST(ProcessTree, EndsWholeWithItsChildOrWhenKilled)
{
    struct Case {
        const char* name;
        std::string then;
        bool kill;
        bool (*status_is)(int);
    } cases[] = {
        { "ends when its input does", "read line; exit 3",
            false, [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 3; } },
        { "ignores its input's end and is killed", "trap '' TERM HUP; read line; exec sleep 300",
            true, [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; } },
    };
    for (const auto& c : cases) {
        TempDir dir;
        Command command = tree_command(with_helpers(dir, c.then));
        auto result = spawn(command);
        ASSERT_TRUE(std::holds_alternative<ChildProcess>(result)) << c.name;
        ChildProcess child = std::get<ChildProcess>(std::move(result));
        ASSERT_TRUE(test_support::wait_until([&] { return helpers_noted(dir); })) << c.name;
        const auto tree = tree_of(dir);
        // A process group of its own, led by the child.
        EXPECT_EQ(pids_in(dir / "child")[1], tree[0]) << c.name;
        EXPECT_NE(tree[0], child.pid()) << c.name << ": the handle is the keeper's";

        child.take_stdin().reset();
        if (c.kill)
            child.kill();
        auto status = child.wait();
        ASSERT_TRUE(status) << c.name;
        EXPECT_TRUE(c.status_is(*status)) << c.name << ": status " << *status;
        EXPECT_TRUE(all_gone(tree)) << c.name << ": part of the tree outlived it";
    }
}

TEST(ProcessTree, ARefusedStartReportsTheSystemText)
{
    TempDir dir;
    test_support::write_file(dir / "not-executable", "#!/bin/sh\nexit 0\n", std::filesystem::perms(0644));
    struct Case {
        std::string program;
        std::string message;
    } cases[] = {
        { (dir / "not-executable").string(), "Permission denied (os error 13)" },
        { (dir / "missing").string(), "No such file or directory (os error 2)" },
        { "kestrum-no-such-program-on-path", "No such file or directory (os error 2)" },
    };
    for (const auto& c : cases) {
        Command command = tree_command("");
        command.program = c.program;
        command.args.clear();
        auto result = spawn(command);
        ASSERT_TRUE(std::holds_alternative<SpawnError>(result)) << c.program;
        EXPECT_EQ(std::get<SpawnError>(result).message(), c.message) << c.program;
    }
}

// The keeper hears of every end of the thread that started it, not only of
// the program's end; it must tell them apart.
TEST(ProcessTree, OutlivesTheThreadThatStartedIt)
{
    ChildProcess child;
    std::thread([&] {
        Command command = tree_command("exec cat", 0ms);
        command.stdout_ = Stdio::piped();
        auto result = spawn(command);
        if (auto* started = std::get_if<ChildProcess>(&result))
            child = std::move(*started);
    }).join();
    ASSERT_GT(child.pid(), 0);
    UniqueFd input = child.take_stdin();
    UniqueFd output = child.take_stdout();
    // Time for a keeper that took the thread's end for the program's.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(::write(input.get(), "still here\n", 11), 11);
    char echoed[11] = {};
    EXPECT_EQ(::read(output.get(), echoed, sizeof echoed), 11) << "the tree ended with the thread";
    input.reset();
    auto status = child.wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The program is killed. The child's input ends with it; the keeper is told
// by its parent-death signal and treats it as a close: the child may end by
// itself within the grace (its last words, written into a pipe nobody reads
// any more, reach the file), else the tree is killed; no helper is left. The
// file then ends with the line on how the child ended, which nobody else is
// left to write. A dying program closes the child's input before its
// children are told: the child may say its last words and end while the
// program is not gone yet, and they are kept all the same.
TEST(ProcessTree, AKilledProgramsTreeEndsAsAtACloseAndKeepsItsLastWords)
{
    struct Case {
        const char* name;
        std::string then;
        std::string end;
        bool input_ends_before_the_program = false;
    } cases[] = {
        { "ends on its input's end", "read line; echo 'last words' >&2; exit 3", "exit status 3" },
        { "ignores its input's end", "trap '' TERM HUP; read line; printf 'last words' >&2; exec sleep 300", "signal 9" },
        // Beyond the limit the newest bytes are kept for the end.
        { "floods past the limit", "read line; yes flood | head -c 3000000 >&2; echo >&2; echo 'last words' >&2; exit 0",
            "exit status 0" },
        { "ends before the program is gone", "read line; echo 'last words' >&2; exit 0", "exit status 0", true },
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string script = with_helpers(dir, c.then);
        auto answer = test_support::answer_from_child([&]() -> std::optional<std::string> {
            // Stands for the desktop: takes over the program's orphans.
            if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
                return std::nullopt;
            int ready[2];
            if (::pipe2(ready, O_CLOEXEC) != 0)
                return std::nullopt;
            const pid_t program = ::fork();
            if (program == 0) {
                // The program: its error-output pipe is read by nobody here,
                // as by a writer thread that died with it.
                int ends[2];
                if (::pipe2(ends, O_CLOEXEC) != 0)
                    ::_exit(1);
                Command command = tree_command(script, 300ms);
                command.stderr_ = Stdio::forwarded(UniqueFd(ends[1]),
                    Leftover { UniqueFd(::fcntl(ends[0], F_DUPFD_CLOEXEC, 3)),
                        UniqueFd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "log", 1 << 20,
                        "[at ", "] ended: " });
                auto result = spawn(command);
                auto* child = std::get_if<ChildProcess>(&result);
                if (!child)
                    ::_exit(1);
                UniqueFd input = child->take_stdin();
                pid_t keeper = child->pid();
                (void)!::write(ready[1], &keeper, sizeof keeper);
                if (c.input_ends_before_the_program) {
                    // Its input gone with what a dying program closes first;
                    // the program itself goes once the keeper has had its
                    // chance to end (not reaped: the desktop reaps it).
                    test_support::wait_until([&] { return helpers_noted(dir); });
                    input.reset();
                    siginfo_t ended {};
                    test_support::wait_until([&] {
                        ended.si_pid = 0;
                        return ::waitid(P_PID, static_cast<id_t>(keeper), &ended, WEXITED | WNOHANG | WNOWAIT) == 0
                            && ended.si_pid == keeper;
                    }, 3s);
                    ::_exit(0);
                }
                for (;;)
                    ::pause();
            }
            ::close(ready[1]);
            pid_t keeper = -1;
            if (program < 0 || ::read(ready[0], &keeper, sizeof keeper) != sizeof keeper)
                return std::nullopt;
            if (!test_support::wait_until([&] { return helpers_noted(dir); }))
                return "helpers never started";
            const auto tree = tree_of(dir);
            if (!c.input_ends_before_the_program)
                ::kill(program, SIGKILL);
            ::waitpid(program, nullptr, 0);
            // The keeper comes here as an orphan; its end is the tree's.
            int status = 0;
            bool keeper_ended = test_support::wait_until([&] { return ::waitpid(keeper, &status, WNOHANG) == keeper; });
            return std::string(keeper_ended ? "keeper ended" : "keeper runs") + "; "
                + (all_gone(tree) ? "tree gone" : "tree left");
        });
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(*answer, "keeper ended; tree gone") << c.name;
        // On a line of its own, also after words without a line end.
        const std::string log = test_support::read_file(dir / "log");
        const std::regex end("last words\n\\[at [0-9]+\\] ended: " + c.end + "\n");
        if (log.size() < 1000) {
            EXPECT_TRUE(std::regex_match(log, end)) << c.name << ": " << log;
        }
        EXPECT_TRUE(std::regex_search(log.substr(log.size() - std::min<std::size_t>(log.size(), 200)), end))
            << c.name << ": " << log.substr(0, 200);
        EXPECT_LT(log.size(), (1u << 20) + 20000) << c.name;
    }
}
