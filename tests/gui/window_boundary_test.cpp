// The window shell's edge with C, in real WebKit: a failed script's error is
// reported, not dropped, and a hook that throws never unwinds into WebKit.

#include "harness.h"

#include "platform/diagnostics.h"

#include "support/reported_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrum_test;

using test_support::ReportedLines;

namespace {

TEST(WindowBoundary, AFailedScriptIsReportedWithItsMessageAndAnsweredEmpty)
{
    TestApp t;
    auto& window = t.open_main_window();
    ReportedLines reported;

    std::optional<std::string> answer;
    window.evaluate_script("throw new Error('the page said no')", [&](std::string json) { answer = json; });
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "");
    ASSERT_EQ(reported.lines.size(), 1u);
    EXPECT_EQ(reported.lines[0].rfind("script failed: ", 0), 0u) << reported.lines[0];
    EXPECT_NE(reported.lines[0].find("the page said no"), std::string::npos) << reported.lines[0];

    // A result handler that throws is caught at the edge and reported.
    bool threw = false;
    window.evaluate_script("1 + 1", [&](std::string) {
        threw = true;
        throw std::runtime_error("handler broke");
    });
    ASSERT_TRUE(pump_until([&] { return threw; }));
    EXPECT_EQ(reported.lines.back(), "script result: handler broke");

    // The window still works afterwards.
    EXPECT_EQ(t.eval("2 + 3"), "5");
}

} // namespace
