#pragma once

// The host of an address: parsed from what stands between "//" (and any
// user information) and the port or path, and given in its serialised form.

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// is_opaque: the host of a non-special scheme, kept as written apart from
// percent-encoding. Gives nullopt when the host is invalid.
std::optional<std::string> parse_host(std::u32string_view input, bool is_opaque);

}  // namespace url::detail
