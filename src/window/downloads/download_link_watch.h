#pragma once

// Links with the download attribute. WebKitGTK does not tell the window's
// navigation decision that a link asked to be downloaded, and a data address would be
// refused as a navigation. A script in a world of its own (pages cannot
// reach it) reports, in the capture phase of the click and so before the
// navigation request reaches the window, each click on an `a[download]` or
// `area[download]`, whoever made it: the page's own `a.click()` too, which
// the window's guard then tells from the user's. The window's navigation
// decision takes that one navigation as the link's.
//
// A report names the link's address by its length and its start only: a
// data address can run to tens of megabytes, which are neither sent across
// nor compared here. A data link's click goes to a blob of its bytes made
// in the page: WebKit copies a navigation's address into the window many
// times over before asking about it, and drops one longer than 64 MiB
// without asking at all.

#include "window/navigation/isolated_script_channel.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace window {

class DownloadLinkWatch {
public:
    // A report older than this no longer matches a navigation (the page
    // may have cancelled the click)...
    static constexpr std::chrono::seconds fresh { 2 };
    // ...and a second more for each this many bytes of the address: WebKit
    // takes seconds to hand a data address of tens of megabytes over.
    static constexpr std::size_t bytes_per_second_more = 4 * 1024 * 1024;
    // How much of the start of an address a report carries.
    static constexpr std::size_t compared = 1024;

    explicit DownloadLinkWatch(WebKitUserContentManager* manager);
    DownloadLinkWatch(const DownloadLinkWatch&) = delete;
    DownloadLinkWatch& operator=(const DownloadLinkWatch&) = delete;

    // A data link's bytes, made a blob at the click.
    struct MadeFromData {
        std::string media_type; // as written, without ";base64"
        std::size_t size = 0;   // the bytes decoded
    };
    struct ClickedLink {
        std::string name;                // what its download attribute suggests
        std::optional<MadeFromData> data; // set: `address` is the blob of a data link
    };
    // Once, when a download link to `address` (WebKit's text of it) was
    // just clicked.
    std::optional<ClickedLink> take(std::string_view address);

private:
    struct Click {
        std::string key;
        ClickedLink link;
        std::chrono::steady_clock::time_point stale_at;
    };
    void report(const std::string& message);
    void forget_stale();

    std::deque<Click> clicks_;
    IsolatedScriptChannel channel_;
};

} // namespace window
