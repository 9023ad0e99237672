#pragma once

// Code point helpers for the address parser: the parser works on Unicode code
// points, while addresses arrive and leave as UTF-8 bytes.

#include "url/utf8.h"

#include <string>
#include <string_view>

namespace url::detail {

// Decodes UTF-8 the way browsers do: each maximal invalid subpart becomes
// U+FFFD, a byte-order mark is kept.
std::u32string utf8_decode(std::string_view bytes);

std::string to_utf8(std::u32string_view code_points);

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_alpha(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
constexpr char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }
constexpr int hex_value(char32_t c) {
    if (is_ascii_digit(c)) return static_cast<int>(c - U'0');
    return static_cast<int>(ascii_lower(c) - U'a') + 10;
}

}  // namespace url::detail
