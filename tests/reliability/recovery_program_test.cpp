// The real program, closed in the middle of a recovery: right after its page
// process was killed (the reload under way), and right after its engine was
// killed (the card on its way). Either way the program ends without killing
// an engine and none is left behind.

#include "engine_bed.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/proc_reading.h"
#include "support/process_census.h"
#include "support/program_driver.h"
#include "support/reaping.h"
#include "support/wait.h"
#include "support/x_windows.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

struct InterruptedRow {
    const char* name;
    bool kill_page_process; // else the engine
    const char* logged;     // the line that shows the recovery began
};

void PrintTo(const InterruptedRow& row, std::ostream* out) { *out << row.name; }

class ClosedDuringRecovery : public testing::TestWithParam<InterruptedRow> {};

TEST_P(ClosedDuringRecovery, EndsWithoutKillingAnEngineAndLeavesNone)
{
    const InterruptedRow& row = GetParam();
    become_subreaper();
    EngineBed bed("recovery_engine.py");
    write_file(bed.state() / "mode", "good");
    XWindows windows;
    ProgramDriver program(KESTRUM_PROGRAM, { { "RECOVERY_ENGINE_MODE", (bed.state() / "mode").string() } },
        bed.root() / "stderr");
    LogReader log(bed.log_path());
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }))
        << read_file(bed.log_path()) << read_file(bed.root() / "stderr");
    const unsigned long window = windows.wait_for_window("Kestrum", hang_limit);
    ASSERT_NE(window, 0ul);
    const std::string start = bed.events().after("start ").front();
    const pid_t engine = static_cast<pid_t>(std::stol(start));

    if (row.kill_page_process) {
        for (pid_t page_process : page_processes_of(program.pid()))
            ::kill(page_process, SIGKILL);
    } else {
        ::kill(engine, SIGKILL);
    }
    ASSERT_TRUE(wait_until([&] { return log.has(row.logged); })) << read_file(bed.log_path());

    windows.close(window);
    auto status = program.wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // The close killed nothing: an engine still running stopped by itself,
    // instead of holding the exit for its grace and being killed.
    EXPECT_EQ(log.count("workbench stopped: signal"), row.kill_page_process ? 0u : 1u) << read_file(bed.log_path());
    if (row.kill_page_process) {
        EXPECT_TRUE(log.has("workbench stopped: exit status 0")) << read_file(bed.log_path());
    }

    // The engine ended on its closed input (or was already gone), and is reaped.
    EXPECT_TRUE(wait_until([&] { return reap_if_ended(engine); })) << "the engine is still there";
    // Nothing else of the program's is left running or unreaped either.
    EXPECT_TRUE(wait_until([&] {
        for (const auto& child : children_of(0))
            if (!is_web_engine_helper(child) && !reap_if_ended(child.pid))
                return false;
        return true;
    })) << "left behind: " << take_census().describe();
}

INSTANTIATE_TEST_SUITE_P(Recovery, ClosedDuringRecovery,
    testing::Values(InterruptedRow { "AfterThePageProcessWasKilled", true, "page process ended: crashed" },
        InterruptedRow { "AfterTheEngineWasKilled", false, "workbench stopped: signal 9" }),
    [](const testing::TestParamInfo<InterruptedRow>& row) { return std::string(row.param.name); });

} // namespace
