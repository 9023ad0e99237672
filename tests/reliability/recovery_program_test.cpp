// The real program, closed in the middle of a recovery: right after its page
// process was killed (the reload under way), and right after its engine was
// killed (the card on its way). Either way the program ends at once and no
// engine is left behind.

#include "engine_bed.h"
#include "process_census.h"
#include "program_driver.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

using namespace reliability;
using namespace std::chrono_literals;

namespace {

template<typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct InterruptedRow {
    const char* name;
    bool kill_page_process; // else the engine
    const char* logged;     // the line that shows the recovery began
};

void PrintTo(const InterruptedRow& row, std::ostream* out) { *out << row.name; }

class ClosedDuringRecovery : public testing::TestWithParam<InterruptedRow> {};

TEST_P(ClosedDuringRecovery, EndsAtOnceAndLeavesNoEngine)
{
    const InterruptedRow& row = GetParam();
    become_subreaper();
    EngineBed bed("recovery_engine.py");
    write_text(bed.state() / "mode", "good");
    Program program({ { "RECOVERY_ENGINE_MODE", (bed.state() / "mode").string() } }, bed.root() / "stderr");
    LogReader log(bed.log_path());
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }, 60s))
        << read_text(bed.log_path()) << read_text(bed.root() / "stderr");
    const unsigned long window = program.wait_for_window(5s);
    ASSERT_NE(window, 0ul);
    const std::string start = bed.events_after("start ").front();
    const pid_t engine = static_cast<pid_t>(std::stol(start));

    if (row.kill_page_process) {
        for (const auto& child : children_of(program.pid()))
            if (child.name.rfind("WebKitWebProces", 0) == 0)
                ::kill(child.pid, SIGKILL);
    } else {
        ::kill(engine, SIGKILL);
    }
    ASSERT_TRUE(wait_until([&] { return log.has(row.logged); }, 10s)) << read_text(bed.log_path());

    const auto asked = std::chrono::steady_clock::now();
    program.close_window(window);
    auto status = program.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 6s);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    // The engine ended on its closed input (or was already gone), and is reaped.
    EXPECT_TRUE(wait_until([&] { return reap_if_ended(engine); }, 3s)) << "the engine is still there";
    // Nothing else of the program's is left running or unreaped either.
    EXPECT_TRUE(wait_until([&] {
        for (const auto& child : children_of(0))
            if (!child.is_web_engine() && !reap_if_ended(child.pid))
                return false;
        return true;
    }, 3s)) << "left behind: " << take_census().describe();
}

INSTANTIATE_TEST_SUITE_P(Recovery, ClosedDuringRecovery,
    testing::Values(InterruptedRow { "AfterThePageProcessWasKilled", true, "page process ended: crashed" },
        InterruptedRow { "AfterTheEngineWasKilled", false, "workbench stopped: signal 9" }),
    [](const testing::TestParamInfo<InterruptedRow>& row) { return std::string(row.param.name); });

} // namespace
