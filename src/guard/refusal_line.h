#pragma once

#include "url/data_address.h"
#include "url/url.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum_desktop {

// A data address as the log names it: "data: <media type>, <N> bytes".
// Its content is the page's (often the user's own work) and never logged.
std::string data_address_summary(const url::Url& address);
std::string data_address_summary(const url::DataAddress& address);
// The same from its media type and its decoded size.
std::string data_address_summary(std::string_view media_type, std::size_t bytes);

// An address for a log line: a data address summarised as above; any
// other as its short page address, cut to 200 bytes on a character
// boundary with "…" so that a long address cannot flood the log.
std::string short_address_for_log(const url::Url& address);

} // namespace kestrum_desktop
