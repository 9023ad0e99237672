// The wire form of a splash state: what crosses to the page.

#include "splash/splash_state.h"

#include <gtest/gtest.h>

using kestrum_desktop::SplashState;
using kestrum_desktop::to_wire;

// Each wire text is compared whole, so the order of the members, the lack of spaces and the exact
// escapes are all fixed here. Empty members are still written.
TEST(SplashStateWire, IsCompactSortedAndKeepsUtf8)
{
    struct Case {
        SplashState state;
        std::string wire;
    };
    const Case cases[] = {
        { {}, R"({"detail":"","kind":"status","text":""})" },
        { { "status", "正在启动本地引擎", "助手、CAD 引擎和 Vela Agent 都在本机运行。" },
            R"({"detail":"助手、CAD 引擎和 Vela Agent 都在本机运行。","kind":"status","text":"正在启动本地引擎"})" },
        { { "error", "say \"hi\"\\now", "/tmp/a b/desktop.log" },
            R"({"detail":"/tmp/a b/desktop.log","kind":"error","text":"say \"hi\"\\now"})" },
        { { "error", "line one\nline two\ttab\r\x01", "" },
            R"({"detail":"","kind":"error","text":"line one\nline two\ttab\r\u0001"})" },
        { { "error", "</script><b>x</b>", "" }, R"({"detail":"","kind":"error","text":"</script><b>x</b>"})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_wire(c.state), c.wire);
}

// Cards other than startup and none add a "title" member, which sorts after "text".
TEST(SplashStateWire, ACardAfterTheStartUpCarriesAHeadlineOfItsOwn)
{
    using kestrum_desktop::ErrorCard;
    struct Case {
        ErrorCard card;
        std::string wire;
    };
    const Case cases[] = {
        // The start-up's own card keeps exactly the three members.
        { ErrorCard::startup, R"({"detail":"/l","kind":"error","text":"坏了"})" },
        { ErrorCard::none, R"({"detail":"/l","kind":"error","text":"坏了"})" },
        { ErrorCard::engine_stopped, R"({"detail":"/l","kind":"error","text":"坏了","title":"本地引擎已停止"})" },
        { ErrorCard::page_process, R"({"detail":"/l","kind":"error","text":"坏了","title":"工作台页面无法显示"})" },
        { ErrorCard::workbench_load, R"({"detail":"/l","kind":"error","text":"坏了","title":"工作台没能打开"})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_wire({ "error", "坏了", "/l", c.card }), c.wire);
}

// The number sorts between "kind" and "text". The states in the tests above leave it unset, and
// their wire form has no "seq" at all.
TEST(SplashStateWire, APushedStateCarriesItsNumber)
{
    using kestrum_desktop::ErrorCard;
    SplashState status { "status", "正在打开工作台", "" };
    status.seq = 7;
    EXPECT_EQ(to_wire(status), R"({"detail":"","kind":"status","seq":7,"text":"正在打开工作台"})");
    SplashState card { "error", "坏了", "/l", ErrorCard::engine_stopped };
    // This is 2^64 - 1, the largest unsigned 64-bit value. A detour through a signed integer would
    // print -1, and one through a double would round it to 18446744073709551616.
    card.seq = 18446744073709551615u;
    EXPECT_EQ(to_wire(card), R"({"detail":"/l","kind":"error","seq":18446744073709551615,"text":"坏了","title":"本地引擎已停止"})");
}

// A default state must match what the first wire case above expects of {}.
TEST(SplashStateWire, StartsAsAnEmptyStatus)
{
    SplashState initial;
    EXPECT_EQ(initial.kind, "status");
    EXPECT_TRUE(initial.text.empty());
    EXPECT_TRUE(initial.detail.empty());
}
