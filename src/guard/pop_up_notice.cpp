/*
 * Turns the guard's verdict on a pop-up into the text the user sees and the key that limits
 * repeats.
 */
#include "guard/pop_up_notice.h"

#include "log/bounded_text.h"

namespace kestrum_desktop {

namespace {

    // Shared by all refusals, blank pop-ups included, so their addresses make no difference to the
    // key.
    constexpr const char* blocked_key = "blocked";

} // namespace

PopUpNotice pop_up_notice(const GuardVerdict& verdict)
{
    switch (verdict.action) {
    case NavigationDecision::Refuse:
        return dropped_pop_up_notice();
    case NavigationDecision::HandedToDesktop: {
        constexpr std::size_t limit = 200;
        const std::string& address = verdict.desktop_address;
        // Searching from position 0 backwards tests the start alone, however long the address.
        bool mail = address.rfind("mailto:", 0) == 0;
        return PopUpNotice { .text = (mail ? "已在邮件程序中打开：" : "已在浏览器中打开：") + cut_to_bytes(address, limit),
            .once_key = "opened " + address };
    }
    case NavigationDecision::Allow:
        break;
    }
    return {};
}

PopUpNotice dropped_pop_up_notice() { return PopUpNotice { .text = "已阻止弹出窗口", .once_key = blocked_key }; }

} // namespace kestrum_desktop
