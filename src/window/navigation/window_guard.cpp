/*
 * Puts the guard's verdicts into effect for one window. Navigations and new windows take a verdict
 * on the source as the `hand_offs_` ledger judges it, then pass through carried_out(), which
 * updates that ledger, writes the log line and starts any hand-off. Download links use the
 * separate `downloads_` ledger, so a click spent on one does not count against the other.
 */
#include "window/navigation/window_guard.h"

#include "guard/permission_policy.h"
#include "guard/refusal_line.h"
#include "guard/window_addresses.h"
#include "platform/desktop_opener.h"

#include <utility>

namespace window {

using kestrum_desktop::NavigationDecision;
using kestrum_desktop::NavigationSource;

WindowGuard::WindowGuard(std::string asset_scheme, RunningWorkbench running_workbench, WindowLog& log, Tell tell)
    : asset_scheme_(std::move(asset_scheme))
    , running_workbench_(std::move(running_workbench))
    , log_(log)
    , tell_(std::move(tell))
{
}

bool WindowGuard::navigation(const url::Url& address, NavigationSource source)
{
    // Steps through the history face an extra test first, against the running workbench's address,
    // or none when no callback was given. A refused step never reaches the ledger.
    if (source.history
        && !kestrum_desktop::may_step_to(address, running_workbench_ ? running_workbench_() : std::nullopt)) {
        // Keyed by the full address but written in its short form, so two addresses that shorten
        // alike still get a line each.
        log_.once("history " + address.href(), "history: not going to " + kestrum_desktop::short_address_for_log(address));
        return false;
    }
    return carried_out(kestrum_desktop::decide_navigation(address, asset_scheme_, hand_offs_.judged(source)), source);
}

void WindowGuard::new_window(const url::Url& address, NavigationSource source)
{
    // The verdict is kept because it serves twice: once to be carried out, once to word the
    // notice. The result of carried_out() is not needed, as no window opens even on Allow.
    auto verdict = kestrum_desktop::decide_new_window(address, hand_offs_.judged(source));
    carried_out(verdict, source);
    tell(kestrum_desktop::pop_up_notice(verdict));
}

void WindowGuard::pop_up_dropped() { tell(kestrum_desktop::dropped_pop_up_notice()); }

void WindowGuard::tell(const kestrum_desktop::PopUpNotice& notice)
{
    // The empty text is tested first, so a verdict with nothing to say does not use up its key for
    // this page.
    if (notice.text.empty() || !told_.first(notice.once_key))
        return;
    if (tell_)
        tell_(notice.text);
}

// Every navigation and new window the guard decides on ends here.
bool WindowGuard::carried_out(const kestrum_desktop::GuardVerdict& verdict, const NavigationSource& source)
{
    // The ledger learns the outcome before the desktop's handler is started.
    hand_offs_.decided(source, verdict.action);
    carry_out(verdict, log_);
    return verdict.action == NavigationDecision::Allow;
}

bool WindowGuard::download(const url::Url& download, const std::optional<url::Url>& page)
{
    bool allowed = kestrum_desktop::allow_download(download, page);
    if (!allowed)
        log_.line("download refused " + kestrum_desktop::short_address_for_log(download));
    return allowed;
}

// The same rule as any download, the link's address being the download's,
// and only on the user's click.
bool WindowGuard::download_link(
    const kestrum_desktop::DownloadLinkAddress& address, const std::optional<url::Url>& page, NavigationSource source)
{
    auto verdict = kestrum_desktop::decide_download_link(address, page, downloads_.judged(source));
    // Spent only when the download goes ahead; a refused link leaves the activation unspent in
    // this ledger.
    if (verdict.download)
        downloads_.spend(source);
    carry_out(verdict, log_);
    return verdict.download;
}

bool WindowGuard::permission(const kestrum_desktop::PermissionRequest& request) const
{
    // Granted or refused, the answer is logged under the asking page.
    bool granted = kestrum_desktop::grant_permission(request);
    // A page that asks again and again is held to its budget of lines.
    log_.line_of(request.page, kestrum_desktop::permission_line(request, granted));
    return granted;
}

bool WindowGuard::may_reload(const url::Url& address) { return kestrum_desktop::is_workbench_page(address); }

namespace {

    // An empty line means there is nothing to log. An empty key means the line is written each
    // time, while a key such as "a" lets it through log.once() instead.
    void write_line(const std::string& line, const std::string& once_key, WindowLog& log)
    {
        if (line.empty())
            return;
        if (once_key.empty())
            log.line(line);
        else
            log.once(once_key, line);
    }

} // namespace

void carry_out(const kestrum_desktop::DownloadLinkVerdict& verdict, WindowLog& log)
{
    write_line(verdict.line, verdict.once_key, log);
}

void carry_out(const kestrum_desktop::GuardVerdict& verdict, WindowLog& log)
{
    write_line(verdict.line, verdict.once_key, log);
    // Both are needed: a hand-off verdict without an address is logged but opens nothing.
    if (verdict.action == NavigationDecision::HandedToDesktop && !verdict.desktop_address.empty())
        platform::open_with_desktop(verdict.desktop_address);
}

} // namespace window
