#pragma once

// Small UTF-8 helpers for the engine's output, which must be UTF-8 text.

#include <cstddef>
#include <string_view>

namespace kestrum_desktop {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

// True for the characters that have the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// `text` without Unicode white space at either end. Bytes that do not form a
// valid character are never white space.
std::string_view trim_unicode_white_space(std::string_view text);

// The first `count` characters (Unicode scalar values) of UTF-8 `text`, or
// all of it when it is shorter.
std::string_view first_characters(std::string_view text, std::size_t count);

} // namespace kestrum_desktop
