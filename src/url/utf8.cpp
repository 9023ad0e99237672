/*
 * Converts between UTF-8 bytes and code points, one character at a time. The decoder keeps no
 * state: the caller advances by the returned length, which is at least one even for ill-formed
 * input, so a loop over the bytes always moves forward.
 */
#include "url/utf8.h"

#include <string>

namespace url {

namespace {

    bool in(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

} // namespace

Utf8Step decode_utf8_at(std::string_view bytes, std::size_t at)
{
    auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return { lead, 1 };

    std::size_t length = 0;
    unsigned char second_low = 0x80, second_high = 0xBF;
    char32_t value = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (in(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (in(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
        // The narrowed second byte rules out overlong forms after 0xE0 and 0xF0, surrogates after
        // 0xED and values above U+10FFFF after 0xF4.
        if (lead == 0xE0)
            second_low = 0xA0;
        if (lead == 0xED)
            second_high = 0x9F;
    } else if (in(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            second_low = 0x90;
        if (lead == 0xF4)
            second_high = 0x8F;
    } else {
        return { std::nullopt, 1 };
    }

    std::size_t good = 1;
    while (good < length && at + good < bytes.size()) {
        auto next = static_cast<unsigned char>(bytes[at + good]);
        bool fits = good == 1 ? in(next, second_low, second_high) : in(next, 0x80, 0xBF);
        if (!fits)
            break;
        value = (value << 6) | (next & 0x3F);
        ++good;
    }
    // Covers only the bytes that fitted: E2 82 41 gives length 2, and the next step reads 41 as
    // 'A'.
    if (good < length)
        return { std::nullopt, good };
    return { value, length };
}

// The size of the value picks one to four bytes: U+00E9 becomes C3 A9.
void append_utf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace url
