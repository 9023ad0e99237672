/*
 * Turns a guard verdict into its effects: the line is logged first, then a hand-off opens its
 * address, and either step is skipped when its text is empty.
 */
#include "shell/carry_out_verdict.h"

#include "platform/desktop_opener.h"

namespace kestrum_desktop {

void carry_out(const GuardVerdict& verdict, WindowNotices& notices)
{
    if (!verdict.line.empty()) {
        if (verdict.once_key.empty())
            notices.line(verdict.line);
        else
            notices.once(verdict.once_key, verdict.line);
    }
    if (verdict.action == NavigationDecision::HandedToDesktop && !verdict.desktop_address.empty())
        platform::open_with_desktop(verdict.desktop_address);
}

} // namespace kestrum_desktop
