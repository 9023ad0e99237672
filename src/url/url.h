#pragma once

// Web addresses parsed the way browsers parse them (the WHATWG URL Standard's
// basic URL parser and serialiser). The shell compares the parsed parts of an
// address, never its raw text, so that every spelling of one address (127.1,
// 0x7f.1, upper-case schemes, stray tabs) is judged the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

struct Url {
    std::string scheme;                  // lower case, without ':'
    std::string username;
    std::string password;
    std::optional<std::string> host;     // serialised host (IPv4 dotted quad, IPv6 in [..], domain, opaque), or none
    std::optional<std::uint16_t> port;   // none when absent or the scheme's default
    std::string path;                    // serialised path: opaque path, or "/seg/seg" (empty for a non-special URL with empty path list)
    std::optional<std::string> query;    // without the leading '?'
    std::optional<std::string> fragment; // without the leading '#'
    bool opaque_path = false;
    std::string href() const;            // the whole serialisation
};

// The basic URL parser with an optional base. nullopt = "does not parse".
// Never throws, bounded work. The input is UTF-8; invalid sequences are read
// as U+FFFD.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace url
