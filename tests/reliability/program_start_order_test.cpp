// The order in which the real program starts its processes: the engine,
// whose start-up is usually the longest wait, before the window launches
// its page process, so that the engine's start-up runs while the window is
// built and the page process starts.

#include "engine_bed.h"

#include "support/files.h"
#include "support/proc_reading.h"
#include "support/program_driver.h"
#include "support/reaping.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

TEST(ProgramStart, StartsTheEngineBeforeThePageProcess)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("eof_engine.py");
    // Without the sandbox the page process is the program's own child,
    // started by the window's first load.
    ProgramDriver program(KESTRUM_PROGRAM, { { "KESTRUM_NO_SANDBOX", "1" } }, bed.root() / "stderr");

    std::vector<pid_t> pages;
    ASSERT_TRUE(wait_until([&] {
        pages = page_processes_of(program.pid());
        return !pages.empty() && !bed.events().pids_after("start ").empty();
    })) << read_file(bed.root() / "stderr");
    const auto engine = read_process_stat(bed.events().pids_after("start ").front());
    const auto page = read_process_stat(pages.front());
    ASSERT_TRUE(engine && page);
    ASSERT_EQ(page->parent, program.pid());
    EXPECT_LE(engine->started, page->started)
        << "the engine started " << engine->started - page->started << " ticks after the page process";
}
