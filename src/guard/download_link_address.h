#pragma once

// The address of a clicked download link. A data address is only taken
// apart, never parsed whole: the UI thread only looks at its text, which can
// run to tens of megabytes.

#include "url/data_address.h"
#include "url/url.h"

#include <cstddef>
#include <string>
#include <variant>

namespace kestrum_desktop {

// A data address the page's click made a blob of, in the page, before its
// navigation: WebKit neither copies its text into the window nor drops it
// for its length, and downloads the blob.
struct DataLinkBlob {
    url::Url blob;          // the blob's address
    std::string media_type; // the data address's, as written; empty for none
    std::size_t size = 0;   // its decoded bytes
};

using DownloadLinkAddress = std::variant<url::Url, url::DataAddress, DataLinkBlob>;

} // namespace kestrum_desktop
