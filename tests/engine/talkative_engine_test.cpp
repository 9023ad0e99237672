#include "startup_test_bed.h"

#include "support/proc_reading.h"
#include "log/log_writer.h"

#include <gtest/gtest.h>

using namespace kestrum_desktop;
using namespace engine_test;
using test_support::peak_resident_kib;
using test_support::reset_peak_resident;
using test_support::resident_kib;

namespace {

class TalkativeEngine : public StartupTestBed {};

TEST_F(TalkativeEngine, AFirstLineThatNeverEndsFailsWithFlatMemory)
{
    constexpr int line_mib = 100;
    use_installed_command();
    engine_prints("");
    env.set("FAKE_ENGINE_UNENDED_MB", std::to_string(line_mib));

    reset_peak_resident();
    long before = peak_resident_kib();
    RunOutcome outcome = run();
    long after = peak_resident_kib();

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "工作台没有正常启动。" + std::string(300, 'x'));
    EXPECT_LT(after - before, 8 * 1024) << "peak grew from " << before << " KiB to " << after << " KiB";
    // The server is killed, never left writing into a pipe nobody reads.
    auto pids = server_pids();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_FALSE(ended_on_closed_input(pids[0]));
    EXPECT_FALSE(kept_server(shell.engine_process).has_value());
}

struct UnboundedEngineOutput {
    UnboundedEngineOutput() { kestrum_desktop::set_engine_output_budget({ std::size_t(1) << 40, std::size_t(1) << 40 }); }
    ~UnboundedEngineOutput() { kestrum_desktop::set_engine_output_budget({}); }
};

TEST_F(TalkativeEngine, OutputAfterTheFirstLineIsDrainedWithFlatMemory)
{
    constexpr int talk_mib = 64;
    // Rotation is what is looked at here, not the budget that keeps a flood
    // of engine output from filling the log (see the log's own tests).
    UnboundedEngineOutput unbounded;
    use_installed_command();
    engine_prints("{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:8765/\"}}\n");
    env.set("FAKE_ENGINE_TALK_MB", std::to_string(talk_mib));

    long before = resident_kib();
    RunOutcome outcome = run();
    ASSERT_TRUE(outcome.ok) << outcome.message;

    // The server can only finish talking while its output is drained.
    auto pids = server_pids();
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_TRUE(wait_until([&] { return has_event("talked " + std::to_string(pids[0])); }, std::chrono::seconds(60)));
    long after = resident_kib();

    EXPECT_LT(after - before, talk_mib * 1024 / 4) << "grew from " << before << " KiB to " << after << " KiB";
    // Its error output went to the log through the log's writer, which
    // rotated it as it grew: two files of about 4 MiB, not 64.
    kestrum_desktop::flush_log_writes();
    constexpr uintmax_t limit = 4 * 1024 * 1024, slack = 128 * 1024; // a run without a line end is written at 64 KiB
    ASSERT_TRUE(fs::exists(log_path().string() + ".old"));
    EXPECT_GT(fs::file_size(log_path().string() + ".old"), limit);
    EXPECT_LT(fs::file_size(log_path().string() + ".old"), limit + slack);
    EXPECT_LT(fs::file_size(log_path()), limit + slack);
    EXPECT_FALSE(process_ended(pids[0]));
}

} // namespace
