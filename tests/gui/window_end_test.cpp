// The window's page processes: one busy in a script loop ends with the
// window, not many seconds later; one that eats memory is ended at the
// window's limit.

#include "harness.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <vector>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

TEST(WindowEnd, ABusyPageProcessEndsWithTheWindow)
{
    TempDir data;
    EnvGuard data_home("XDG_DATA_HOME", data.path().string());
    TempDir site;
    std::ofstream(site.path() / "busy.html") << "<!doctype html><body>busy<script>"
                                                "setTimeout(() => { for (;;) {} }, 100);</script></body>";
    LocalWebServer server(site.path());
    TestApp t;
    auto& window = t.open_main_window();
    window.navigate(*url::parse(server.url("/busy.html")));
    ASSERT_TRUE(t.wait_for_load());
    pump_for(500ms); // the loop has begun
    auto before = test_support::page_processes_of(getpid());
    ASSERT_FALSE(before.empty());

    t.close_main_window();
    EXPECT_TRUE(pump_until([&] {
        for (pid_t pid : before) {
            if (test_support::process_running(pid))
                return false;
        }
        return true;
    })) << "a page process of the closed window still runs";
}

// A page that grows without bound is ended by WebKit at the window's memory
// limit (set low here), reloaded once, and on its second end within minutes
// the card says why; nothing of the machine's memory is at stake meanwhile.
TEST(WindowEnd, APageThatEatsMemoryIsEndedAtTheLimitAndTheCardSaysWhy)
{
    TempDir data;
    EnvGuard data_home("XDG_DATA_HOME", data.path().string());
    EnvGuard memory("KESTRUM_PAGE_MEMORY_MB", "300");
    TempDir logs;
    TempDir site;
    // About 100 MB a second: the limit is passed within seconds, and by
    // little before WebKit's next look.
    std::ofstream(site.path() / "greedy.html") << "<!doctype html><body>greedy<script>"
                                                  "const kept = [];"
                                                  "setInterval(() => kept.push(new Float64Array(1310720).fill(1)), 100);"
                                                  "</script></body>";
    LocalWebServer server(site.path());
    TestApp t;
    kestrum_desktop::EngineLaunch launch;
    launch.log_path = logs.path() / "desktop.log";
    t.shell().launch.replace(launch);
    t.open_main_window();
    ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
    t.main_window()->navigate(*url::parse(server.url("/greedy.html")));

    auto log = [&] { return test_support::read_file(logs.path() / "desktop.log"); };
    auto count = [&](const std::string& line) {
        std::size_t n = 0;
        std::string text = log();
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(pump_until([&] { return count("] page process ended: memory limit\n") >= 2; })) << log();
    EXPECT_TRUE(pump_until([&] { return t.shell().splash.copy().text == "工作台页面占用的内存超出上限，已被结束。"; }))
        << t.shell().splash.copy().text;
    EXPECT_EQ(count("] page process ended: crashed\n"), 0u) << log();
}
