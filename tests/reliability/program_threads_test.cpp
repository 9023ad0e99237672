// The real program's threads carry names of their own, so that a look at
// /proc/<pid>/task/*/comm tells them apart. A thread left unnamed shows the
// name of the thread that started it, the program's own for most.

#include "engine_bed.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/program_driver.h"
#include "support/reaping.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// The names of the program's threads, as /proc/<pid>/task/*/comm shows them.
std::multiset<std::string> thread_names(pid_t pid)
{
    std::multiset<std::string> names;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::string name = read_file(task.path() / "comm");
        if (name.ends_with('\n'))
            name.pop_back();
        if (!name.empty()) // a thread that ended while it was read
            names.insert(name);
    }
    return names;
}

std::string listed(const std::multiset<std::string>& names)
{
    std::string all;
    for (const auto& name : names)
        all += "\n  " + name;
    return all;
}

} // namespace

// While the engine has not announced its server, the start-up waits for it
// on its thread.
TEST(ProgramThreads, TheStartUpWaitsOnANamedThread)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("hung_engine.sh");
    ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
    ASSERT_TRUE(wait_until([&] { return !bed.events().after("start ").empty(); }))
        << read_file(bed.root() / "stderr");

    const auto names = thread_names(program.pid());
    EXPECT_EQ(names.count("start-up"), 1u) << listed(names);
    EXPECT_EQ(names.count("log writer"), 1u) << listed(names);
}

// Once the page has loaded, and while the engine warms up, the drain of the
// engine's output, the warm-up and the log's writer run under their names.
TEST(ProgramThreads, TheDrainTheWarmUpAndTheLogWriterAreNamed)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("eof_engine.py");
    bed.env.set("HOLD_WARM_UP", "1");
    const fs::path runtime = bed.root() / "runtime";
    make_runtime(runtime, "slow_runtime_python3.sh", "eof_engine.py");
    ProgramDriver program(KESTRUM_PROGRAM, { { "KESTRUM_RUNTIME", runtime.string() } }, bed.root() / "stderr");
    LogReader log(bed.log_path());
    ASSERT_TRUE(wait_until([&] {
        return !bed.events().after("warm-up ").empty() && log.count("page loaded http://127.0.0.1:") == 1;
    }))
        << read_file(bed.log_path()) << read_file(bed.root() / "stderr");

    const auto names = thread_names(program.pid());
    EXPECT_EQ(names.count("engine output"), 1u) << listed(names);
    EXPECT_EQ(names.count("warm-up"), 1u) << listed(names);
    EXPECT_EQ(names.count("log writer"), 1u) << listed(names);
}
