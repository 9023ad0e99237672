// An engine that fails with a message of any size: the error card shows a
// bounded text within a second of the engine's answer, the page keeps
// answering, and the log gets one bounded line.

#include "engine_bed.h"
#include "harness.h"

#include "shell/splash_commands.h"
#include "support/files.h"
#include "support/log_messages.h"
#include "support/times.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iostream>

using namespace kestrum_test;
using namespace reliability;
using test_support::times;

namespace {

struct LoudCase {
    const char* name;
    std::string piece;    // repeated to make the message
    std::size_t bytes;    // the message's size
    std::string shown;    // what the error card shows
};

} // namespace

TEST(LoudFailure, TheErrorCardShowsABoundedMessageWithinASecond)
{
    const LoudCase cases[] = {
        // Far past the first-line limit: refused as not JSON, its start quoted.
        { "twenty megabytes", "m", 20u << 20, "工作台没有正常启动。{\"ok\":false,\"message\":\"" + std::string(300 - 23, 'm') },
        // Within the limit: the engine's own message, cut for the card.
        { "sixty kilobytes", "端", 60000, times("端", 4000) + "…" },
    };
    for (const LoudCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBed bed("loud_failure_engine.py");
        bed.env.set("FAILURE_PIECE", c.piece);
        bed.env.set("FAILURE_BYTES", std::to_string(c.bytes));
        TestApp t;
        t.open_main_window();

        kestrum_desktop::handle_command(t.app(), "retry", nullptr);
        long long shown_at = 0;
        ASSERT_TRUE(pump_until([&] {
            if (t.eval("document.getElementById('error-view').classList.contains('hidden')") != "false")
                return false;
            shown_at = test_support::monotonic_ns();
            return true;
        }, 30s)) << test_support::read_file(bed.log_path());
        auto started = bed.events().after("start ");
        ASSERT_EQ(started.size(), 1u);
        const long long answered_at = std::stoll(started[0].substr(started[0].find(' ') + 1));
        const auto took = std::chrono::nanoseconds(shown_at - answered_at);
        std::cout << c.name << ": error card " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                  << " ms after the engine began its answer\n";
        EXPECT_LT(took, 1s);

        auto text = nlohmann::json::parse(t.eval("document.getElementById('error-text').textContent"));
        EXPECT_EQ(text.get<std::string>(), c.shown);
        // The page still answers at once.
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(t.eval("1 + 1"), "2");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

        test_support::LogReader log(bed.log_path());
        ASSERT_TRUE(pump_until([&] { return log.count("error: ") == 1; }));
        EXPECT_TRUE(log.has("error: " + c.shown));
        EXPECT_LT(fs::file_size(bed.log_path()), 16u * 1024);
    }
}
