// The real program and an engine that starts helpers of its own, one of
// them in a session of its own: however the window ends (closed, or the
// program killed), nothing of the engine's tree is left, and what the
// engine writes as it stops is in the log.

#include "engine_bed.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/program_driver.h"
#include "support/reaping.h"
#include "support/wait.h"
#include "support/x_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

bool gone_for_good(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

TEST(ProgramEngineTree, NothingOfTheEngineOutlivesTheWindowAndItsLastWordsAreLogged)
{
    ASSERT_TRUE(become_subreaper());
    struct Case {
        const char* name;
        bool kill_program;
        bool ignores_eof;
    } cases[] = {
        { "window closed", false, false },
        { "program killed", true, false },
        { "program killed, engine ignores the end of its input", true, true },
    };
    for (const auto& c : cases) {
        EngineBed bed("helper_engine.py");
        if (c.ignores_eof)
            bed.env.set("HELPER_ENGINE_IGNORES_EOF", "1");
        ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
        XWindows windows;
        LogReader log(bed.log_path());
        ASSERT_TRUE(wait_until([&] { return log.has("workbench ready") && bed.events().after("helper ").size() == 2; }, 60s))
            << c.name << "\n" << read_file(bed.log_path()) << read_file(bed.root() / "stderr");
        std::vector<pid_t> tree = bed.events().pids_after("start ");
        for (pid_t helper : bed.events().pids_after("helper "))
            tree.push_back(helper);
        ASSERT_EQ(tree.size(), 3u) << c.name;

        if (c.kill_program) {
            program.kill_hard();
        } else {
            unsigned long window = windows.wait_for_window("Kestrum", 10s);
            ASSERT_NE(window, 0u) << c.name << ": no window";
            windows.close(window);
            ASSERT_TRUE(program.wait_for_exit(15s).has_value()) << c.name << ": the program did not end";
        }
        // Killed, the program leaves its engine's keeper to this process.
        for (pid_t pid : tree)
            EXPECT_TRUE(wait_until([&] {
                while (::waitpid(-1, nullptr, WNOHANG) > 0) {
                }
                return gone_for_good(pid);
            }, 15s)) << c.name << ": " << pid << " outlived the window";
        EXPECT_TRUE(wait_until([&] {
            return read_file(bed.log_path()).find("engine last words " + std::to_string(tree[0]) + "\n") != std::string::npos;
        }, 5s)) << c.name << "\n" << read_file(bed.log_path());
        if (!c.kill_program) {
            EXPECT_TRUE(log.has("workbench stopped: exit status 0")) << c.name << "\n" << read_file(bed.log_path());
        }
    }
}

// An engine that ignores the end of its input (and SIGTERM), closed again
// and again: each close waits the grace period, kills it, and logs how it
// ended, every time, before the program ends.
TEST(ProgramEngineTree, EveryCloseLogsHowTheServerEnded)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("helper_engine.py");
    bed.env.set("HELPER_ENGINE_IGNORES_EOF", "1");
    LogReader log(bed.log_path());
    constexpr int closes = 20;
    for (int close = 0; close < closes; ++close) {
        // The bed goes with the test: a failure says all this close left.
        const std::size_t log_from = read_file(bed.log_path()).size();
        const std::size_t events_from = bed.events().all().size();
        auto this_close = [&] {
            std::string log_text = read_file(bed.log_path());
            std::string report = "close " + std::to_string(close) + "\n--- its log\n"
                + (log_text.size() >= log_from ? log_text.substr(log_from) : log_text) + "--- the engines' events\n";
            std::vector<std::string> events = bed.events().all();
            for (std::size_t i = std::min(events_from, events.size()); i < events.size(); ++i)
                report += events[i] + "\n";
            return report + "--- the program's standard error\n" + read_file(bed.root() / "stderr");
        };
        ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
        XWindows windows;
        ASSERT_TRUE(wait_until([&] { return log.count("workbench ready") == static_cast<std::size_t>(close + 1); }, 60s))
            << this_close();
        unsigned long window = windows.wait_for_window("Kestrum", 10s);
        ASSERT_NE(window, 0u) << "no window\n" << this_close();
        windows.close(window);
        ASSERT_TRUE(program.wait_for_exit(20s).has_value()) << "the program did not end\n" << this_close();
        EXPECT_EQ(log.count("workbench stopped: signal 9"), static_cast<std::size_t>(close + 1)) << this_close();
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}
