/*
 * Turns the guard's verdicts into effects: both overloads report through write_line, and a
 * GuardVerdict can also start the desktop's handler, after its line is written.
 */
#include "shell/carry_out_verdict.h"

#include "platform/desktop_opener.h"

namespace kestrum_desktop {

namespace {

    void write_line(const std::string& line, const std::string& once_key, WindowNotices& notices)
    {
        if (line.empty())
            return;
        if (once_key.empty())
            notices.line(line);
        else
            notices.once(once_key, line);
    }

} // namespace

void carry_out(const DownloadLinkVerdict& verdict, WindowNotices& notices)
{
    write_line(verdict.line, verdict.once_key, notices);
}

void carry_out(const GuardVerdict& verdict, WindowNotices& notices)
{
    write_line(verdict.line, verdict.once_key, notices);
    // A hand-off without an address starts nothing, though its line is still written.
    if (verdict.action == NavigationDecision::HandedToDesktop && !verdict.desktop_address.empty())
        platform::open_with_desktop(verdict.desktop_address);
}

} // namespace kestrum_desktop
