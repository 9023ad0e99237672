#pragma once

#include "guard/download_link_address.h"
#include "guard/navigation_source.h"
#include "url/url.h"

#include <optional>
#include <string>

namespace kestrum_desktop {

// Only the workbench offers downloads: the window's committed page must be
// on http(s)://127.0.0.1, and the download an http(s) address on 127.0.0.1,
// a blob made by such a page, or a data address (also one made such a
// blob).
bool allow_download(const url::Url& download, const std::optional<url::Url>& page);
bool allow_download(const kestrum_desktop::DownloadLinkAddress& download, const std::optional<url::Url>& page);

// What becomes of a click on a link with the download attribute, and what
// to write about it; deciding does nothing else.
struct DownloadLinkVerdict {
    bool download = false;
    std::string line;     // for the log; empty for none
    std::string once_key; // set: the line is written once per page for this key
};

// A download link downloads what allow_download allows, and only when the
// user clicked it: WebKit marks the click as the user's and it carries an
// activation of the user's (`source` as the guard judges it, so an
// activation that has already started a download counts as none). A click
// the page makes on its own (`a.click()` from a timer, `dispatchEvent`)
// downloads nothing, and the page stays as it is.
DownloadLinkVerdict decide_download_link(
    const kestrum_desktop::DownloadLinkAddress& link, const std::optional<url::Url>& page, kestrum_desktop::NavigationSource source);

} // namespace kestrum_desktop
