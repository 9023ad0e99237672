#pragma once

// Links with the download attribute. WebKitGTK does not tell the navigation
// policy that a link asked to be downloaded, and a data address would be
// refused as a navigation. A script in a world of its own (pages cannot
// reach it) reports, in the capture phase of the click and so before the
// navigation request reaches the window, the address of each clicked
// `a[download]` or `area[download]`; the window's navigation policy then
// takes that one navigation as a download.

#include "platform/gtk/isolated_script_channel.h"
#include "url/url.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <string>

namespace platform {

class DownloadLinkWatch {
public:
    // A report older than this no longer matches a navigation (the page
    // may have cancelled the click).
    static constexpr std::chrono::seconds fresh { 2 };

    explicit DownloadLinkWatch(WebKitUserContentManager* manager);
    DownloadLinkWatch(const DownloadLinkWatch&) = delete;
    DownloadLinkWatch& operator=(const DownloadLinkWatch&) = delete;

    // True, once, when a download link to `address` was just clicked.
    bool take(const url::Url& address);

private:
    struct Click {
        std::string href;
        std::chrono::steady_clock::time_point at;
    };
    void report(const std::string& href);
    void forget_stale();

    std::deque<Click> clicks_;
    IsolatedScriptChannel channel_;
};

} // namespace platform
