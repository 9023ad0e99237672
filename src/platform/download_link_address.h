#pragma once

// The address of a clicked download link. A data address is only taken
// apart, never parsed whole: the UI thread only looks at its text, which can
// run to tens of megabytes.

#include "platform/data_address.h"
#include "url/url.h"

#include <variant>

namespace platform {

using DownloadLinkAddress = std::variant<url::Url, DataAddress>;

} // namespace platform
