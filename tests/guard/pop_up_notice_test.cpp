// What the notice bar tells of a pop-up that never opened in the window.

#include "guard/pop_up_notice.h"

#include <gtest/gtest.h>

using namespace kestrum_desktop;

namespace {

GuardVerdict verdict(NavigationDecision action, std::string address = {})
{
    return GuardVerdict { .action = action, .desktop_address = std::move(address), .line = {}, .once_key = {} };
}

} // namespace

TEST(PopUpNotice, SaysWhatBecameOfThePopUp)
{
    struct Case {
        GuardVerdict verdict;
        std::string text;
        std::string once_key;
    };
    const std::string long_address = "https://127.0.0.2/" + std::string(300, 'p');
    const Case cases[] = {
        { verdict(NavigationDecision::Refuse), "已阻止弹出窗口", "blocked" },
        { verdict(NavigationDecision::HandedToDesktop, "https://127.0.0.2/a?b#c"), "已在浏览器中打开：https://127.0.0.2/a?b#c",
            "opened https://127.0.0.2/a?b#c" },
        { verdict(NavigationDecision::HandedToDesktop, "mailto:m@127.0.0.2"), "已在邮件程序中打开：mailto:m@127.0.0.2",
            "opened mailto:m@127.0.0.2" },
        // A long address is cut for the bar; its key is the whole address.
        { verdict(NavigationDecision::HandedToDesktop, long_address), "已在浏览器中打开：" + long_address.substr(0, 200) + "…",
            "opened " + long_address },
        { verdict(NavigationDecision::Allow), "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verdict.desktop_address);
        auto notice = pop_up_notice(c.verdict);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.once_key, c.once_key);
    }
    // A blank pop-up dropped unaddressed is a blocked one: told once with
    // the others.
    EXPECT_EQ(dropped_pop_up_notice().text, "已阻止弹出窗口");
    EXPECT_EQ(dropped_pop_up_notice().once_key, pop_up_notice(verdict(NavigationDecision::Refuse)).once_key);
}
