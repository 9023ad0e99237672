#pragma once

// What the guard decides for one window, asked by the window's parts, and
// the one place where it is carried out: the verdict's line reaches the
// window's log, a hand-off's address the desktop's handler, and a pop-up
// that never opened is told over the page. Keeps the window's two ledgers
// of the user's activations: one hand-off each, one download link each.

#include "guard/download_link_address.h"
#include "guard/download_policy.h"
#include "guard/navigation_policy.h"
#include "guard/navigation_source.h"
#include "guard/one_hand_off_per_gesture.h"
#include "guard/permission_request.h"
#include "guard/pop_up_notice.h"
#include "window/navigation/once_per_page.h"
#include "window/window_log.h"
#include "url/url.h"

#include <functional>
#include <optional>
#include <string>

namespace window {

// The address the running workbench server announced, if one runs.
using RunningWorkbench = std::function<std::optional<url::Url>()>;

class WindowGuard {
public:
    using Tell = std::function<void(const std::string& text)>;

    // `log` outlives this object; `tell` shows a text over the page.
    WindowGuard(std::string asset_scheme, RunningWorkbench running_workbench, WindowLog& log, Tell tell);

    // Before every navigation: true lets it go on.
    bool navigation(const url::Url& address, kestrum_desktop::NavigationSource source);
    // A page asked for a new window: none opens, and the user is told what
    // became of it instead.
    void new_window(const url::Url& address, kestrum_desktop::NavigationSource source);
    // A blank pop-up went without an address (its line is written): the
    // user is told.
    void pop_up_dropped();
    // A download that was no click's on a download link, or another link of
    // an activation whose one download has not started: true offers it.
    bool download(const url::Url& download, const std::optional<url::Url>& page);
    // A click on a download link asks for `address`: true downloads it; the
    // page stays as it is either way.
    bool download_link(const kestrum_desktop::DownloadLinkAddress& address, const std::optional<url::Url>& page,
        kestrum_desktop::NavigationSource source);
    // A page asks for a permission: true grants it; the line is written.
    bool permission(const kestrum_desktop::PermissionRequest& request) const;
    // F5 / Ctrl+R: the splash page has nothing to reload; a reload would
    // only restart its clock.
    static bool may_reload(const url::Url& address);
    // The window committed a new page.
    void new_page() { told_.new_page(); }

private:
    bool carried_out(const kestrum_desktop::GuardVerdict& verdict, const kestrum_desktop::NavigationSource& source);
    // Shows `notice` over the page, once per page for its key.
    void tell(const kestrum_desktop::PopUpNotice& notice);

    std::string asset_scheme_;
    RunningWorkbench running_workbench_;
    WindowLog& log_;
    Tell tell_;
    OncePerPage told_; // what was told over this page
    kestrum_desktop::OneHandOffPerGesture hand_offs_;
    // One download per activation, apart from the hand-offs.
    kestrum_desktop::OneHandOffPerGesture downloads_;
};

// Writes the verdict's line (once per page when it has a key) and, for a
// hand-off, starts the desktop's handler with its address.
void carry_out(const kestrum_desktop::GuardVerdict& verdict, WindowLog& log);
// Writes a download link's line (once per page when it has a key); the
// window starts the download itself.
void carry_out(const kestrum_desktop::DownloadLinkVerdict& verdict, WindowLog& log);

} // namespace window
