// An engine that fails with a message of any size: the error card shows a
// bounded text taken from the first bytes of the answer, the rest of which
// is never read, the page keeps answering, and the log gets one bounded line.

#include "engine_bed.h"
#include "harness.h"

#include "shell/splash_commands.h"
#include "support/files.h"
#include "support/log_messages.h"
#include "support/times.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

TEST(LoudFailure, TheErrorCardShowsABoundedMessageFromTheFirstBytes)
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
        ASSERT_TRUE(pump_until([&] {
            return t.eval("document.getElementById('error-view').classList.contains('hidden')") == "false";
        })) << test_support::read_file(bed.log_path());
        ASSERT_EQ(bed.events().after("start ").size(), 1u);

        auto text = nlohmann::json::parse(t.eval("document.getElementById('error-text').textContent"));
        EXPECT_EQ(text.get<std::string>(), c.shown);
        // The page still answers.
        EXPECT_EQ(t.eval("1 + 1"), "2");

        test_support::LogReader log(bed.log_path());
        ASSERT_TRUE(pump_until([&] { return log.count("error: ") == 1; }));
        EXPECT_TRUE(log.has("error: " + c.shown));
        EXPECT_LT(fs::file_size(bed.log_path()), 16u * 1024);
        // No more was taken than the first-line limit, what the pipe holds
        // and a piece: past that the engine was stopped, not read to the end.
        // An engine stopped while its first write was under way reports
        // nothing: less than a piece was taken.
        std::vector<std::string> wrote = bed.events().after("wrote ");
        std::size_t taken = wrote.empty() ? 0 : std::stoull(wrote.back());
        EXPECT_LE(taken, 4u * 65536) << "bytes of the answer taken";
    }
}
