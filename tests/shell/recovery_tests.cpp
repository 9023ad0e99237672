// The shell's side of recovery that needs no window: counting page-process
// ends, letting go of an ended server only while it is still the kept one,
// and stopping a server at exit while its drain thread also waits for it.

#include "shell/page_recovery.h"
#include "shell/server_end_report.h"
#include "shell/shell.h"
#include "shell/stop_engine.h"

#include "support/kept_server.h"
#include "support/proc_reading.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <thread>

using namespace std::chrono;
using kestrum_desktop::EngineProcess;
using kestrum_desktop::PageProcessEnds;
using kestrum_desktop::Shell;
using test_support::keep_server;

namespace {

using Action = kestrum_desktop::PageProcessAction;
constexpr Action reload = Action::reload;
constexpr Action card = Action::show_card;
constexpr Action stop = Action::stop;

struct EndsRow {
    const char* name;
    std::vector<int> seconds;     // when each end happens
    std::vector<Action> actions;  // what note() answers for each
};

void PrintTo(const EndsRow& row, std::ostream* out) { *out << row.name; }

class PageProcessEndCount : public testing::TestWithParam<EndsRow> {};

TEST_P(PageProcessEndCount, MoreThanThreeWithinSixtySecondsStopTheReloading)
{
    const EndsRow& row = GetParam();
    PageProcessEnds ends;
    const auto start = PageProcessEnds::Clock::time_point() + hours(1);
    ASSERT_EQ(row.seconds.size(), row.actions.size());
    for (std::size_t i = 0; i < row.seconds.size(); ++i)
        EXPECT_EQ(ends.note(start + seconds(row.seconds[i])), row.actions[i]) << "end " << i << " at " << row.seconds[i] << " s";
}

INSTANTIATE_TEST_SUITE_P(Recovery, PageProcessEndCount,
    testing::Values(
        EndsRow { "ThreeAtOnceAreReloaded", { 0, 0, 0 }, { reload, reload, reload } },
        EndsRow { "TheFourthWithinAMinuteShowsTheCard", { 0, 10, 20, 59 }, { reload, reload, reload, card } },
        EndsRow { "FourSpreadOverMoreThanAMinuteAreReloaded", { 0, 20, 40, 60 }, { reload, reload, reload, reload } },
        EndsRow { "OldEndsStopCounting", { 0, 1, 2, 70, 71, 72, 73 }, { reload, reload, reload, reload, reload, reload, card } },
        // The card's own page dying again is not restarted in a loop...
        EndsRow { "AfterTheCardFurtherEndsStop", { 0, 1, 2, 3, 4, 5 }, { reload, reload, reload, card, stop, stop } },
        // ...until the ends have aged out of the minute.
        EndsRow { "ACalmMinuteAfterTheCardReloadsAgain", { 0, 1, 2, 3, 4, 70, 71, 72, 73 },
            { reload, reload, reload, card, stop, reload, reload, reload, card } }),
    [](const testing::TestParamInfo<EndsRow>& row) { return std::string(row.param.name); });

// WebKit's memory limit ends a page that grows without bound; reloaded, it
// grows again, too slowly for three ends within a minute. Its second such
// end within five minutes shows the card; crashes in between do not count
// as memory ends, and a memory end long after the last one is reloaded.
TEST(PageProcessEndCount, ASecondMemoryLimitEndWithinFiveMinutesShowsTheCard)
{
    struct Step {
        int second;
        bool memory_limit;
        Action action;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "every 19 s", { { 0, true, reload }, { 19, true, card }, { 38, true, stop } } },
        { "four minutes apart", { { 0, true, reload }, { 240, true, card } } },
        { "six minutes apart", { { 0, true, reload }, { 360, true, reload }, { 700, true, reload } } },
        { "crashes between", { { 0, false, reload }, { 30, true, reload }, { 200, false, reload }, { 290, true, card } } },
        { "crashes alone", { { 0, false, reload }, { 20, false, reload }, { 40, false, reload }, { 60, false, reload } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageProcessEnds ends;
        const auto start = PageProcessEnds::Clock::time_point() + hours(1);
        for (const auto& step : c.steps)
            EXPECT_EQ(ends.note(start + seconds(step.second), step.memory_limit), step.action) << "at " << step.second << " s";
    }
    // "重试" forgets the last memory end too.
    PageProcessEnds ends;
    const auto now = PageProcessEnds::Clock::now();
    EXPECT_EQ(ends.note(now, true), reload);
    ends.clear();
    EXPECT_EQ(ends.note(now, true), reload);
}

TEST(PageProcessEndCount, ClearingForRetryStartsTheCountAfresh)
{
    PageProcessEnds ends;
    const auto now = PageProcessEnds::Clock::now();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ends.note(now), reload);
    EXPECT_EQ(ends.note(now), card);
    ends.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ends.note(now), reload) << "after retry, reloading gets three more chances";
    EXPECT_EQ(ends.note(now), card) << "and the card shows again";
}

std::optional<std::uint64_t> kept_serial(Shell& shell)
{
    auto kept = shell.engine_process.lock();
    return kept->has_value() ? std::optional<std::uint64_t>((*kept)->serial) : std::nullopt;
}

TEST(ServerEndReport, OnlyTheServerStillKeptIsLetGo)
{
    Shell shell;
    EXPECT_FALSE(kestrum_desktop::let_go_of_ended_server(shell, 1)) << "nothing kept";

    keep_server(shell.engine_process, "exec cat > /dev/null", 7);
    EXPECT_FALSE(kestrum_desktop::let_go_of_ended_server(shell, 6)) << "an older server, released by a later run";
    EXPECT_EQ(kept_serial(shell), 7u);

    shell.exiting = true;
    EXPECT_FALSE(kestrum_desktop::let_go_of_ended_server(shell, 7)) << "the exit event stops it, nothing is lost";
    EXPECT_EQ(kept_serial(shell), 7u);

    shell.exiting = false;
    EXPECT_TRUE(kestrum_desktop::let_go_of_ended_server(shell, 7));
    EXPECT_EQ(kept_serial(shell), std::nullopt);
    EXPECT_FALSE(kestrum_desktop::let_go_of_ended_server(shell, 7)) << "once only";
}

// The exit stops a server whose drain thread waits for it at the same time:
// one of them reaps it, both see the same status, and the wait keeps its bound.
TEST(ServerEndReport, StopEngineAndTheDrainWaitingTogetherReapOnce)
{
    for (const char* script : { "exec cat > /dev/null", "trap '' TERM; while :; do sleep 0.05; done < /dev/null" }) {
        Shell shell;
        const pid_t pid = keep_server(shell.engine_process, script, 1);
        platform::ChildWatch drain_view = shell.engine_process.lock()->value().child.watch();
        std::optional<int> seen_by_drain;
        std::thread drain([&] { seen_by_drain = drain_view.wait(); });

        const auto started = steady_clock::now();
        kestrum_desktop::stop_engine(shell, milliseconds(500));
        EXPECT_LT(steady_clock::now() - started, seconds(2)) << script;
        drain.join();
        ASSERT_TRUE(seen_by_drain) << script;
        EXPECT_TRUE(test_support::child_gone(pid)) << script;
        EXPECT_FALSE(test_support::has_zombie_children());
    }
}

} // namespace
