// Nothing of the window outlives it: a page busy in a script loop has its
// process ended with the window, not many seconds later.

#include "harness.h"

#include "support/env_guard.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <vector>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

std::vector<pid_t> page_processes()
{
    std::vector<pid_t> pids;
    for (const auto& child : test_support::children_of(getpid())) {
        if (child.name.rfind("WebKitWebProces", 0) == 0 && child.state != 'Z')
            pids.push_back(child.pid);
    }
    return pids;
}

} // namespace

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
    auto before = page_processes();
    ASSERT_FALSE(before.empty());

    t.close_main_window();
    EXPECT_TRUE(pump_until([&] {
        for (pid_t pid : before) {
            if (test_support::process_running(pid))
                return false;
        }
        return true;
    }, 5s)) << "a page process of the closed window still runs";
}
