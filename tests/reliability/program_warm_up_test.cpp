// When the real program warms the built-in engine up: only once the
// workbench page has loaded, so that the warm-up, which on first use loads
// the CAD modules for a minute or two, does not hold the page's first load
// up.

#include "engine_bed.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/program_driver.h"
#include "support/reaping.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <string>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// The moment in a "<pid> <CLOCK_MONOTONIC ns>" report.
long long reported_at(const std::string& report)
{
    return std::stoll(report.substr(report.find(' ') + 1));
}

} // namespace

TEST(ProgramWarmUp, StartsOnlyOnceTheWorkbenchPageHasLoaded)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("eof_engine.py");
    const fs::path runtime = bed.root() / "runtime";
    make_runtime(runtime, "noting_runtime_python3.py", "slow_page_engine.py");

    ProgramDriver program(KESTRUM_PROGRAM, { { "KESTRUM_RUNTIME", runtime.string() } }, bed.root() / "stderr");
    LogReader log(bed.log_path());

    ASSERT_TRUE(wait_until([&] {
        return log.count("engine warm-up done") == 1 && !bed.events().after("served ").empty();
    }))
        << read_file(bed.log_path()) << read_file(bed.root() / "stderr") << read_file(bed.state() / "events");
    const auto served = bed.events().after("served ");
    const auto warmed = bed.events().after("warm-up ");
    ASSERT_EQ(served.size(), 1u) << read_file(bed.state() / "events");
    ASSERT_EQ(warmed.size(), 1u) << read_file(bed.state() / "events");
    EXPECT_GT(reported_at(warmed.front()), reported_at(served.front()))
        << "the warm-up started " << (reported_at(served.front()) - reported_at(warmed.front())) / 1000000
        << " ms before the workbench page was even answered";
    EXPECT_EQ(log.count("page loaded http://127.0.0.1:"), 1u) << read_file(bed.log_path());
}
