#pragma once

// IPv4 hosts in every form browsers accept: dotted quads, fewer parts
// (127.1), and octal or hexadecimal numbers (0x7f.1, 0177.0.0.1).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// True when the last dot-separated label (ignoring one trailing dot) is a
// number, so that the host must be read as IPv4 or rejected.
bool ends_in_a_number(std::string_view ascii_domain);

std::optional<std::uint32_t> parse_ipv4(std::string_view ascii_domain);

std::string serialize_ipv4(std::uint32_t address);

}  // namespace url::detail
