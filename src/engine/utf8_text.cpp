/*
 * Walks text one character at a time through the URL code's decoder to validate it, trim it or cut
 * it to a count. The views returned point into the caller's bytes, which must outlive them.
 * Malformed bytes fail validation and stop trimming, but are still counted when cutting.
 */
#include "engine/utf8_text.h"

#include "url/utf8.h"

namespace kestrum_desktop {

namespace {

    struct Decoded {
        char32_t code_point = 0;
        std::size_t length = 1;
        bool valid = false;
    };

    Decoded decode_at(std::string_view text, std::size_t at)
    {
        url::Utf8Step step = url::decode_utf8_at(text, at);
        return { step.code_point.value_or(0), step.length, step.code_point.has_value() };
    }

    bool is_continuation(char byte)
    {
        return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    }

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        Decoded decoded = decode_at(bytes, at);
        if (!decoded.valid)
            return false;
        at += decoded.length;
    }
    return true;
}

bool is_unicode_white_space(char32_t c)
{
    // These are code points, not bytes: 0x85 and 0xA0 also occur as continuation bytes inside
    // other characters.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        Decoded decoded = decode_at(text, begin);
        if (!decoded.valid || !is_unicode_white_space(decoded.code_point))
            break;
        begin += decoded.length;
    }

    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character: at most three
        // continuation bytes before its lead byte.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && is_continuation(text[start]))
            --start;
        // For "a" E3 80 80 (U+3000 last), start goes from 3 to 1, the length 3 reaches end, and
        // end becomes 1. The length test keeps a stray continuation byte after a space from being
        // trimmed along with it.
        Decoded decoded = decode_at(text, start);
        if (!decoded.valid || start + decoded.length != end || !is_unicode_white_space(decoded.code_point))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_characters(std::string_view text, std::size_t count)
{
    // Two characters of C3 A9 61 62 take this to 2, then 3, so three bytes are returned; a shorter
    // text comes back whole.
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken)
        at += decode_at(text, at).length;
    return text.substr(0, at);
}

} // namespace kestrum_desktop
