// The real program's end, however it comes: killed with SIGKILL (as the
// out-of-memory killer does it), its log still ends with how the engine's
// server ended, after the engine's last words; and those last words reach
// the log even after the engine flooded its error output.

#include "engine_bed.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/program_driver.h"
#include "support/reaping.h"
#include "support/wait.h"
#include "support/x_windows.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

bool gone_for_good(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The end of a log that may hold megabytes of an engine's flood.
std::string end_of(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

// Reaps what the killed program left to this process until `pid` is gone.
bool reaped_until_gone(pid_t pid)
{
    return wait_until([&] {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return gone_for_good(pid);
    });
}

struct EndRow {
    const char* name;
    bool ignores_eof;     // the engine must be killed after its grace
    const char* stopped;  // the line that must end the log
};

void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }

class KilledProgram : public testing::TestWithParam<EndRow> {};

} // namespace

TEST_P(KilledProgram, TheLogEndsWithHowTheEngineEndedAfterItsLastWords)
{
    const EndRow& row = GetParam();
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("helper_engine.py");
    if (row.ignores_eof)
        bed.env.set("HELPER_ENGINE_IGNORES_EOF", "1");
    ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
    LogReader log(bed.log_path());
    ASSERT_TRUE(wait_until([&] { return log.has("workbench ready") && bed.events().after("helper ").size() == 2; }))
        << read_file(bed.log_path()) << read_file(bed.root() / "stderr");
    const pid_t engine = bed.events().pids_after("start ").at(0);

    program.kill_hard();
    ASSERT_TRUE(reaped_until_gone(engine)) << "the engine outlived the program";
    const std::string stopped = std::string("] ") + row.stopped + "\n";
    ASSERT_TRUE(wait_until([&] { return read_file(bed.log_path()).find(stopped) != std::string::npos; }))
        << read_file(bed.log_path());

    const std::string text = read_file(bed.log_path());
    const std::size_t last_words = text.find("engine last words " + std::to_string(engine) + "\n");
    ASSERT_NE(last_words, std::string::npos) << text;
    EXPECT_LT(last_words, text.find(stopped)) << text;
    EXPECT_TRUE(text.ends_with(stopped)) << text;
    EXPECT_EQ(log.count("workbench stopped: "), 1u) << text;
}

INSTANTIATE_TEST_SUITE_P(Program, KilledProgram,
    testing::Values(EndRow { "EngineStopsAtTheEndOfItsInput", false, "workbench stopped: exit status 0" },
        EndRow { "EngineMustBeKilled", true, "workbench stopped: signal 9" }),
    [](const testing::TestParamInfo<EndRow>& row) { return std::string(row.param.name); });

// 100 MB of warnings early on use up the engine output's budget; what the
// engine says as it stops still reaches the log, whether the window is
// closed (the log's writer keeps it for the end) or the program killed (the
// keeper appends it).
TEST(ProgramLastWords, ReachTheLogAfterAHundredMegabyteFlood)
{
    ASSERT_TRUE(become_subreaper());
    for (bool killed : { false, true }) {
        SCOPED_TRACE(killed ? "program killed" : "window closed");
        EngineBed bed("helper_engine.py");
        bed.env.set("HELPER_ENGINE_FLOOD_MB", "100");
        ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
        XWindows windows;
        LogReader log(bed.log_path());
        ASSERT_TRUE(wait_until([&] { return log.has("workbench ready") && bed.events().after("flooded ").size() == 1; }))
            << read_file(bed.root() / "stderr");
        const pid_t engine = bed.events().pids_after("start ").at(0);

        if (killed) {
            program.kill_hard();
        } else {
            windows.close(windows.wait_for_window("Kestrum", hang_limit));
            ASSERT_TRUE(program.wait_for_exit(hang_limit).has_value()) << "the program did not end";
        }
        ASSERT_TRUE(reaped_until_gone(engine));
        const std::string last_words = "\nengine last words " + std::to_string(engine) + "\n";
        EXPECT_TRUE(wait_until([&] { return read_file(bed.log_path()).find(last_words) != std::string::npos; }))
            << end_of(read_file(bed.log_path()));
        // A killed program's count goes with it; a closed one writes it.
        if (!killed) {
            EXPECT_GE(log.count("left out: "), 1u) << "the flood was not cut";
        }
        EXPECT_TRUE(wait_until([&] { return log.has("workbench stopped: exit status 0"); }))
            << end_of(read_file(bed.log_path()));
    }
}

// The window closed while an engine is still starting (it never announced,
// says something as its input closes, and exits): an ordinary close, whose
// log says no error.
TEST(ProgramClosedWhileStarting, LogsNoError)
{
    ASSERT_TRUE(become_subreaper());
    for (int close = 0; close < 5; ++close) {
        SCOPED_TRACE("close " + std::to_string(close));
        EngineBed bed("hung_engine.sh");
        bed.env.set("HUNG_ENGINE_SPEAKS_AT_EOF", "1");
        ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
        XWindows windows;
        const unsigned long window = windows.wait_for_window("Kestrum", hang_limit);
        ASSERT_NE(window, 0ul) << read_file(bed.root() / "stderr");
        ASSERT_TRUE(wait_until([&] { return !bed.events().after("start ").empty(); }));
        const pid_t engine = bed.events().pids_after("start ").at(0);

        windows.close(window);
        auto status = program.wait_for_exit(hang_limit);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        ASSERT_TRUE(reaped_until_gone(engine));
        const std::string text = read_file(bed.log_path());
        EXPECT_NE(text.find("engine: input closed before the workbench was up, stopping\n"), std::string::npos) << text;
        LogReader log(bed.log_path());
        EXPECT_EQ(log.count("error: "), 0u) << text;
    }
}
