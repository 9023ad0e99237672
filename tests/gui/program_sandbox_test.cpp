// The real program's page processes, seen from outside: in the sandbox
// wherever bubblewrap can build it, so that a file in the home folder is not
// there for them, and out of it, saying why in the log, when bubblewrap is
// not to be had or KESTRUM_NO_SANDBOX=1. Either way the workbench shows and
// comes back after its page process is killed.

#include "window/app/webkit_sandbox_tools.h"
#include "window/app/sandbox_trial.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/proc_reading.h"
#include "support/program_driver.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x_windows.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace test_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct SandboxRow {
    const char* name;
    // The variable the program starts with ("" for none); "{dir}" stands for
    // the test's folder.
    const char* variable;
    const char* value;
    // The line the log must hold; "{on}" when the machine decides.
    const char* line;
};

void PrintTo(const SandboxRow& row, std::ostream* out) { *out << row.name; }

std::string filled(std::string text, const fs::path& dir)
{
    if (auto at = text.find("{dir}"); at != std::string::npos)
        text.replace(at, 5, dir.string());
    return text;
}

std::string mount_namespace(pid_t pid)
{
    std::error_code ec;
    return fs::read_symlink(proc_dir(pid) + "/ns/mnt", ec).string();
}

class ProgramSandbox : public testing::TestWithParam<SandboxRow> {
protected:
    void SetUp() override
    {
        if (!windows.connected())
            GTEST_SKIP() << "no display";
    }

    XWindows windows;
    TempDir dir { "kestrum-sandbox" };
};

TEST_P(ProgramSandbox, PageProcessesAreConfinedExactlyWhenTheLogSaysSo)
{
    const SandboxRow& row = GetParam();
    std::string expected = row.line;
    if (expected == "{on}") {
        auto here = window::try_sandbox(window::webkit_sandbox_tools(), 5000ms);
        if (!here.usable)
            GTEST_SKIP() << "bubblewrap cannot build its sandbox on this machine: " << here.reason;
        expected = "page sandbox: on";
    }
    expected = filled(expected, dir.path());
    const bool confined = expected == "page sandbox: on";

    const fs::path home = dir / "home";
    const fs::path planted = home / ".ssh/id_ed25519";
    write_file(planted, "the user's key\n");
    std::vector<EnvChange> env { { "XDG_DATA_HOME", (dir / "data").string() }, { "HOME", home.string() },
        { "KESTRUM_RUNTIME", KESTRUM_DEMO_RUNTIME }, { "KESTRUM_NO_SANDBOX", std::nullopt } };
    if (std::string_view(row.variable) == "PATH") {
        // A stand-in bwrap first on the search path, failing as bubblewrap
        // fails where the system forbids its namespaces.
        write_file(dir / "bin/bwrap", "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n",
            fs::perms(0755));
        env.push_back({ "PATH", filled(row.value, dir.path()) + ":" + ::getenv("PATH") });
    } else if (*row.variable) {
        env.push_back({ row.variable, filled(row.value, dir.path()) });
    }
    ProgramDriver program(KESTRUM_PROGRAM, env, dir / "stderr");

    const fs::path log_path = dir / "data/app.kestrum.desktop/logs/desktop.log";
    LogReader log(log_path);
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }))
        << read_file(log_path) << read_file(dir / "stderr");
    const auto& messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), expected), 1) << read_file(log_path);
    EXPECT_EQ(log.count("page sandbox: "), 1u) << read_file(log_path);

    const auto pages = page_processes_of(program.pid());
    ASSERT_FALSE(pages.empty()) << "no page process below the program";
    for (pid_t page : pages) {
        SCOPED_TRACE("page process " + std::to_string(page));
        const fs::path root = proc_dir(page) + "/root";
        ASSERT_TRUE(fs::exists(root / "usr/lib")) << "its files cannot be seen from here";
        EXPECT_EQ(mount_namespace(page) != mount_namespace(program.pid()), confined);
        EXPECT_EQ(fs::exists(root / planted.relative_path()), !confined);
        EXPECT_EQ(fs::exists(root / log_path.relative_path()), !confined);
    }

    // A killed page process is replaced and the workbench shows again.
    for (pid_t page : pages)
        ::kill(page, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return log.has("page process ended: crashed"); })) << read_file(log_path);
    ASSERT_TRUE(wait_until([&] { return log.count("workbench rendered") >= 2; })) << read_file(log_path);
    for (pid_t page : page_processes_of(program.pid()))
        EXPECT_EQ(mount_namespace(page) != mount_namespace(program.pid()), confined);

    const unsigned long window = windows.wait_for_window("Kestrum", hang_limit);
    ASSERT_NE(window, 0ul);
    windows.close(window);
    auto status = program.wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramSandbox,
    testing::Values(SandboxRow { "WhereTheMachineAllowsIt", "", "", "{on}" },
        SandboxRow { "WhereBubblewrapCannotBuildIt", "PATH", "{dir}/bin",
            "page sandbox: off (bubblewrap cannot create its namespaces (exit status 1): "
            "bwrap: No permissions to create new namespace)" },
        SandboxRow { "WithTheEscapeHatch", "KESTRUM_NO_SANDBOX", "1", "page sandbox: off (KESTRUM_NO_SANDBOX=1)" }),
    [](const testing::TestParamInfo<SandboxRow>& row) { return std::string(row.param.name); });

} // namespace
