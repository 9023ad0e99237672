#pragma once

// The one UTF-8 decoder of the program: the address parser, the engine's
// output checks and the log's path texts all step through bytes with it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// One step through UTF-8 bytes: the character that starts there, or nothing
// for an ill-formed part; `length` is how many bytes the step covers. An
// ill-formed part is the maximal subpart that could still have begun a
// well-formed character (at least one byte), so replacing each with U+FFFD
// matches what browsers and Unicode's recommended practice produce.
struct Utf8Step {
    std::optional<char32_t> code_point;
    std::size_t length = 1;
};

// Decodes at byte `at` (< bytes.size()), following the ranges of well-formed
// UTF-8 (Unicode table 3-7): no overlong forms, no surrogates, nothing above
// U+10FFFF.
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t at);

// Appends the UTF-8 form of `code_point`.
void append_utf8(char32_t code_point, std::string& out);

} // namespace url
