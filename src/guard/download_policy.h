#pragma once

#include "url/url.h"

#include <optional>

namespace kestrum_desktop {

// Only the workbench offers downloads: the window's committed page must be
// on http(s)://127.0.0.1, and the download an http(s) address on 127.0.0.1,
// a blob made by such a page, or a data address.
bool allow_download(const url::Url& download, const std::optional<url::Url>& page);

} // namespace kestrum_desktop
