#pragma once

// IPv6 hosts (the text between the brackets): eight hexadecimal pieces, "::"
// compression, and a trailing embedded IPv4 address.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

std::optional<Ipv6Address> parse_ipv6(std::u32string_view input);

// Lower-case hexadecimal, the first longest run of two or more zero pieces
// written as "::"; without brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace url::detail
