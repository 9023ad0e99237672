// The page sandbox's decision and its log line: KESTRUM_NO_SANDBOX=1 turns it
// off without a trial; otherwise the trial of bubblewrap decides.

#include "shell/page_sandbox.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using kestrum_desktop::decide_page_sandbox;
using kestrum_desktop::PageSandboxSwitches;
using kestrum_desktop::PageSandboxVerdict;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

// The fake programs append to one file, "runs", in the test's own folder, so its contents tell how
// often a trial took place.
class PageSandbox : public testing::Test {
protected:
    // A stand-in bwrap that notes that it ran, then ends with `status`.
    std::string stand_in(int status)
    {
        // The status is part of the name, so stand_in(0) and stand_in(1) in one test are separate
        // files, bwrap-0 and bwrap-1.
        fs::path program = dir / ("bwrap-" + std::to_string(status));
        write_file(program, "#!/bin/sh\necho ran >> '" + (dir / "runs").string() + "'\nexit " + std::to_string(status) + "\n",
            fs::perms(0755));
        return program.string();
    }
    std::string runs() { return read_file(dir / "runs"); }

    TempDir dir { "kestrum-page-sandbox" };
};

TEST_F(PageSandbox, TheEscapeHatchTurnsItOffWithoutATrial)
{
    auto verdict = decide_page_sandbox({ "1", stand_in(0), "", {} });
    EXPECT_FALSE(verdict.on);
    EXPECT_EQ(verdict.log_line(), "page sandbox: off (KESTRUM_NO_SANDBOX=1)");
    EXPECT_EQ(runs(), "");
}

// WebKit's folders cannot serve the sandbox: off, saying why, without a trial.
TEST_F(PageSandbox, FoldersThatCannotServeTurnItOffWithoutATrial)
{
    auto verdict = decide_page_sandbox({ std::nullopt, stand_in(0), "no folder for the web cache: /c is full", {} });
    EXPECT_FALSE(verdict.on);
    EXPECT_EQ(verdict.log_line(), "page sandbox: off (no folder for the web cache: /c is full)");
    EXPECT_EQ(runs(), "");
}

// The trial binds WebKit's folders as WebKit will: a folder bubblewrap
// cannot bind fails it.
TEST_F(PageSandbox, TheTrialBindsWebKitsFolders)
{
    fs::path bwrap = dir / "bwrap-args";
    // Notes its arguments instead of "ran", and ends with echo's status, 0, so the trial passes.
    write_file(bwrap, "#!/bin/sh\necho \"$@\" >> '" + (dir / "runs").string() + "'\n", fs::perms(0755));
    auto verdict = decide_page_sandbox({ std::nullopt, bwrap.string(), "", { "/c/app", "/d/app" } });
    EXPECT_TRUE(verdict.on);
    // Each folder is bound to its own path, in the order given, and `true` is the command tried
    // inside. A substring search leaves other arguments before these free to change.
    EXPECT_NE(runs().find("--bind /c/app /c/app --bind /d/app /d/app true"), std::string::npos) << runs();
}

// The optional keeps an unset variable apart from one set to the empty string; both are rows
// below.
struct SwitchRow {
    const char* name;
    std::optional<std::string> no_sandbox;
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of its
// raw bytes.
void PrintTo(const SwitchRow& row, std::ostream* out) { *out << row.name; }

class OtherSwitchValues : public PageSandbox, public testing::WithParamInterface<SwitchRow> {};

// Only "1" is the escape hatch; anything else leaves the decision to the trial.
TEST_P(OtherSwitchValues, LeaveItToTheTrial)
{
    auto on = decide_page_sandbox({ GetParam().no_sandbox, stand_in(0), "", {} });
    EXPECT_TRUE(on.on);
    EXPECT_EQ(on.log_line(), "page sandbox: on");

    // The same switch value with a failing trial must now give "off", which shows that the trial
    // decides and not the value.
    auto refused = decide_page_sandbox({ GetParam().no_sandbox, stand_in(1), "", {} });
    EXPECT_FALSE(refused.on);
    EXPECT_EQ(refused.log_line(), "page sandbox: off (bubblewrap cannot create its namespaces (exit status 1))");
    EXPECT_EQ(runs(), "ran\nran\n");
}

// The names become part of the test names, where GoogleTest takes no spaces, hence "OneWithSpace"
// for the value "1 ".
INSTANTIATE_TEST_SUITE_P(PageSandbox, OtherSwitchValues,
    testing::Values(SwitchRow { "Unset", std::nullopt }, SwitchRow { "Empty", "" }, SwitchRow { "Zero", "0" },
        SwitchRow { "Yes", "yes" }, SwitchRow { "OneWithSpace", "1 " }),
    [](const testing::TestParamInfo<SwitchRow>& row) { return std::string(row.param.name); });

TEST_F(PageSandbox, AMissingBubblewrapIsNamedInTheLine)
{
    std::string missing = (dir / "no-such-bwrap").string();
    EXPECT_EQ(decide_page_sandbox({ std::nullopt, missing, "", {} }).log_line(), "page sandbox: off (no bubblewrap at " + missing + ")");
}

// The bwrap to try is the one the search path finds first; no variable
// names a program for the shipped program to run.
TEST(PageSandboxSwitches, AreReadFromTheEnvironment)
{
    TempDir dir { "kestrum-page-sandbox" };
    const fs::path first = dir / "first", second = dir / "second";
    write_file(first / "bwrap", "#!/bin/sh\n", fs::perms(0755));
    write_file(second / "bwrap", "#!/bin/sh\n", fs::perms(0755));
    write_file(dir / "named-by-variable", "#!/bin/sh\n", fs::perms(0755));
    test_support::EnvGuard env;
    env.set("KESTRUM_NO_SANDBOX", "1");
    env.set("KESTRUM_SANDBOX_BWRAP", (dir / "named-by-variable").string());
    env.set("PATH", "relative:" + first.string() + ":" + second.string() + ":/usr/bin:/bin");
    auto set = PageSandboxSwitches::from_environment();
    EXPECT_EQ(set.no_sandbox, "1");
    EXPECT_EQ(set.other_bwrap, (first / "bwrap").string());

    // WebKit's own bwrap first on the search path: nothing else to try.
    env.unset("KESTRUM_NO_SANDBOX");
    env.set("PATH", "/usr/bin:" + first.string());
    auto unset = PageSandboxSwitches::from_environment();
    EXPECT_EQ(unset.no_sandbox, std::nullopt);
    if (fs::exists("/usr/bin/bwrap")) {
        EXPECT_EQ(unset.other_bwrap, std::nullopt);
    }
    env.set("PATH", "/nowhere");
    EXPECT_EQ(PageSandboxSwitches::from_environment().other_bwrap, std::nullopt);
}

TEST(PageSandboxVerdict, LogLines)
{
    // The outer parentheses stop the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((PageSandboxVerdict { true, "" }).log_line(), "page sandbox: on");
    EXPECT_EQ((PageSandboxVerdict { false, "no bubblewrap at /usr/bin/bwrap" }).log_line(),
        "page sandbox: off (no bubblewrap at /usr/bin/bwrap)");
}

} // namespace
