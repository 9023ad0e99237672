#pragma once

// The schemes with hierarchical, host-bearing addresses that browsers treat
// specially ("http", "https", "ws", "wss", "ftp", "file").

#include <cstdint>
#include <optional>
#include <string_view>

namespace url::detail {

bool is_special_scheme(std::string_view scheme);

// The port a scheme uses when none is written; none for "file" and for
// non-special schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url::detail
