// The trial of bubblewrap, with stand-in bwrap programs that succeed, refuse,
// crash or hang the way a real one does on machines that cannot sandbox.

#include "window/app/sandbox_trial.h"

#include "support/files.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <string>

using window::SandboxTools;
using window::try_sandbox;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the sandbox trial against shell scripts in place of bwrap and compares its verdict and the
// reason it gives. Each test starts with a new folder and a runnable proxy; stand_in writes the
// script, and tools pairs a bwrap path with the proxy's for try_sandbox. The script adds its
// arguments to a runs file, which shows whether and how the trial ran it, and leaves its process
// id for the test of the time limit.
class SandboxTrialTest : public testing::Test {
protected:
    // A stand-in bwrap that notes each run and its arguments, then does `body`.
    fs::path stand_in(const std::string& body)
    {
        fs::path program = dir / "bwrap";
        // The pid is overwritten and the arguments appended, so a second run would show as a
        // second line. Both are written before the body, so they are there even when it crashes or
        // hangs.
        write_file(program,
            "#!/bin/sh\necho $$ > '" + (dir / "pid").string() + "'\necho \"$@\" >> '" + (dir / "runs").string()
                + "'\n" + body + "\n",
            fs::perms(0755));
        return program;
    }
    SandboxTools tools(const fs::path& bwrap) { return { bwrap, proxy }; }
    std::string runs() { return read_file(dir / "runs"); }

    TempDir dir { "kestrum-sandbox-trial" };
    fs::path proxy = dir / "xdg-dbus-proxy";

    void SetUp() override { write_file(proxy, "#!/bin/sh\nexit 0\n", fs::perms(0755)); }
};

TEST_F(SandboxTrialTest, ABubblewrapThatBuildsItsNamespacesMakesTheSandboxUsable)
{
    auto trial = try_sandbox(tools(stand_in("exit 0")), 5000ms);
    EXPECT_TRUE(trial.usable);
    EXPECT_EQ(trial.reason, "");
    // Every namespace a page process gets, with /proc and /dev of its own.
    EXPECT_EQ(runs(), "--unshare-all --die-with-parent --ro-bind / / --proc /proc --dev /dev true\n");
}

struct RefusalRow {
    const char* name;
    const char* body; // what the stand-in bwrap does
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a row would
// show as raw bytes.
void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class Refusals : public SandboxTrialTest, public testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusals, SayWhyInOneLine)
{
    auto trial = try_sandbox(tools(stand_in(GetParam().body)), 5000ms);
    EXPECT_FALSE(trial.usable);
    EXPECT_EQ(trial.reason, GetParam().reason);
    EXPECT_FALSE(runs().empty()) << "the trial never ran";
}

// Only the first line of the error output is kept, and at most 300 characters of it: 5000 x's come
// back as 300. With no output the reason stops after the status, without a colon. A script ended
// by a signal is reported by the signal's number, 11 for SIGSEGV.
INSTANTIATE_TEST_SUITE_P(SandboxTrial, Refusals,
    testing::Values(
        RefusalRow { "NoUserNamespaces",
            "echo 'bwrap: No permissions to creating new namespace, likely because the kernel does not allow "
            "non-privileged user namespaces.' >&2\necho 'a second line' >&2\nexit 1",
            "bubblewrap cannot create its namespaces (exit status 1): bwrap: No permissions to creating new "
            "namespace, likely because the kernel does not allow non-privileged user namespaces." },
        RefusalRow { "NoProcOfItsOwn", "echo 'bwrap: Can'\\''t mount proc on /newroot/proc: Operation not permitted' >&2\nexit 1",
            "bubblewrap cannot create its namespaces (exit status 1): bwrap: Can't mount proc on /newroot/proc: "
            "Operation not permitted" },
        RefusalRow { "SilentFailure", "exit 3", "bubblewrap cannot create its namespaces (exit status 3)" },
        RefusalRow { "Crash", "kill -SEGV $$", "bubblewrap was ended by signal 11" },
        RefusalRow { "EndlessExplanation", "head -c 5000 /dev/zero | tr '\\0' x >&2\nexit 1",
            "bubblewrap cannot create its namespaces (exit status 1): " + std::string(300, 'x') }),
    [](const testing::TestParamInfo<RefusalRow>& row) { return std::string(row.param.name); });

TEST_F(SandboxTrialTest, AMissingOrUnusableBubblewrapIsNotRun)
{
    EXPECT_EQ(try_sandbox(tools(dir / "nowhere/bwrap"), 5000ms).reason, "no bubblewrap at " + (dir / "nowhere/bwrap").string());

    fs::path plain = dir / "plain";
    write_file(plain, "#!/bin/sh\nexit 0\n", fs::perms(0644));
    auto trial = try_sandbox(tools(plain), 5000ms);
    EXPECT_FALSE(trial.usable);
    EXPECT_EQ(trial.reason, "no bubblewrap at " + plain.string());

    // A folder has execute permission too, so that bit alone does not make a program.
    auto folder = try_sandbox(tools(dir.path()), 5000ms);
    EXPECT_FALSE(folder.usable);
    EXPECT_EQ(folder.reason, "no bubblewrap at " + dir.path().string());
}

TEST_F(SandboxTrialTest, WithoutTheDbusProxyThereIsNoSandboxAndNoTrial)
{
    // A working bwrap leaves the missing proxy as the one obstacle, and the empty runs show that
    // the proxy is looked for first.
    fs::path bwrap = stand_in("exit 0");
    fs::remove(proxy);
    auto trial = try_sandbox(tools(bwrap), 5000ms);
    EXPECT_FALSE(trial.usable);
    EXPECT_EQ(trial.reason, "no xdg-dbus-proxy at " + proxy.string());
    EXPECT_EQ(runs(), "");
}

TEST_F(SandboxTrialTest, ATrialThatHangsIsKilledAtItsLimit)
{
    // exec puts sleep in the shell's place under the same pid, so the noted pid is that of the
    // process that hangs, not of a parent waiting for it.
    auto trial = try_sandbox(tools(stand_in("exec sleep 60")), 200ms);
    EXPECT_FALSE(trial.usable);
    EXPECT_EQ(trial.reason, "bubblewrap did not finish within 200 ms");
    const pid_t hung = std::stoi(read_file(dir / "pid"));
    EXPECT_TRUE(test_support::process_ended(hung)) << "the hung trial is still running";
}

} // namespace
