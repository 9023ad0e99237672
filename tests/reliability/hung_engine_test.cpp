// An engine that never writes its first line holds the start-up run, and
// only the run: the window, the splash page and the command bridge keep
// answering while the run waits.

#include "engine_bed.h"
#include "harness.h"

#include "shell/splash_commands.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace kestrum_test;
using namespace reliability;

TEST(HungEngine, TheWindowAnswersWhileTheRunWaitsForTheFirstLine)
{
    EngineBed bed("hung_engine.sh");
    TestApp t;
    t.open_main_window();

    kestrum_desktop::handle_command(t.app(), "retry", nullptr);
    ASSERT_TRUE(pump_until([&] { return !bed.events().after("start ").empty(); }));
    const pid_t engine = bed.events().pids_after("start ").front();
    // The last stage before the wait reaches the page.
    ASSERT_TRUE(pump_until([&] { return t.eval("document.getElementById('status-text').textContent") == "\"正在打开工作台\""; }));
    pump_for(500ms);

    // Script round trips and bridge commands, each answered while the run
    // is still blocked: the run only ends when this test kills the engine.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(t.eval("'round ' + " + std::to_string(round)), "\"round " + std::to_string(round) + "\"");
        t.eval("window.__state = null; window.__SHELL__.invoke('splash_state').then(s => window.__state = s.text); 0");
        ASSERT_TRUE(pump_until([&] { return t.eval("window.__state") == "\"正在打开工作台\""; }));
        ASSERT_TRUE(t.shell().starting) << "answered only once the run had ended";
    }
    EXPECT_TRUE(bed.events().after("eof ").empty()) << "the engine's input was closed while the run waited";

    // A second "retry" while the run waits starts nothing.
    kestrum_desktop::handle_command(t.app(), "retry", nullptr);
    pump_for(500ms);
    EXPECT_EQ(bed.events().after("start ").size(), 1u);

    // Once the engine dies the run ends with the message for an empty line.
    ::kill(engine, SIGKILL);
    ASSERT_TRUE(pump_until([&] { return !t.shell().starting; }));
    ASSERT_TRUE(pump_until([&] { return t.eval("document.getElementById('error-text').textContent") == "\"工作台没有正常启动。\""; }));
}
