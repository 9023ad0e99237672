#pragma once

#include "url/url.h"

#include <string>

namespace kestrum_desktop {

// The short page address for a log line, cut to 200 bytes on a character
// boundary with "…" so a long data address cannot flood the log.
std::string short_address_for_log(const url::Url& address);

} // namespace kestrum_desktop
