/*
 * Decides which code points each address part must escape, and escapes or unescapes them. The sets
 * build on one another by calls: c0_control underlies all of them, path extends query, and
 * userinfo extends path, so a change to one reaches those built on it. Encoding works on code
 * points, whereas decoding yields raw bytes that need not be valid UTF-8.
 */
#include "url/percent_encoding.h"

#include "url/code_points.h"

namespace url::detail {

namespace {

bool in_c0_control_set(char32_t c) { return c < 0x20 || c > 0x7E; }

bool in_fragment_set(char32_t c) {
    return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
}

// Not an extension of the fragment set: '#' is added, since it would end the query, and '`' is
// left out.
bool in_query_set(char32_t c) {
    return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
}

bool in_path_set(char32_t c) {
    return in_query_set(c) || c == U'?' || c == U'^' || c == U'`' || c == U'{' || c == U'}';
}

bool in_userinfo_set(char32_t c) {
    // The range below takes in '[', the backslash, ']' and '^'.
    return in_path_set(c) || c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
           (c >= U'[' && c <= U'^') || c == U'|';
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
    switch (set) {
        case EncodeSet::c0_control: return in_c0_control_set(c);
        case EncodeSet::fragment: return in_fragment_set(c);
        case EncodeSet::query: return in_query_set(c);
        case EncodeSet::special_query: return in_query_set(c) || c == U'\'';
        case EncodeSet::path: return in_path_set(c);
        case EncodeSet::userinfo: return in_userinfo_set(c);
    }
    return true;
}

void percent_encode(char32_t c, EncodeSet set, std::string& out) {
    if (!in_encode_set(c, set)) {
        append_utf8(c, out);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Each UTF-8 byte gets its own escape: U+00E9 is the bytes C3 A9 and becomes "%C3%A9".
    std::string bytes;
    append_utf8(c, bytes);
    for (unsigned char byte : bytes) {
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        // Both digits must lie inside the input, so the '%' in "a%4" is copied as it is.
        if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
            out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                            hex_value(static_cast<unsigned char>(input[i + 2]))));
            // Together with the loop's own step this passes the whole escape, so output is not
            // decoded twice: "%2541" gives "%41".
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace url::detail
