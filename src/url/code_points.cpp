/*
 * Converts between UTF-8 and code points one code point at a time, with U+FFFD standing in for
 * whatever does not decode.
 */
#include "url/code_points.h"

namespace url::detail {

std::u32string utf8_decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Utf8Step step = decode_utf8_at(bytes, i);
        out.push_back(step.code_point.value_or(U'\uFFFD'));
        i += step.length;
    }
    return out;
}

std::string to_utf8(std::u32string_view code_points) {
    std::string out;
    // Only a lower bound: a non-ASCII code point takes two to four bytes.
    out.reserve(code_points.size());
    for (char32_t c : code_points) append_utf8(c, out);
    return out;
}

}  // namespace url::detail
