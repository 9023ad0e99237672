/*
 * Turns a suggested name into one usable as a single path component. clean_download_name takes
 * what follows the last separator, walks it character by character with utf8_length, then trims
 * the front and shortens a name that is too long with cut. The order matters: cut looks for
 * character boundaries, so it needs the well-formed text the walk leaves behind.
 */
#include "window/downloads/download_name.h"

#include <cstdint>
#include <vector>

namespace window {

namespace {

constexpr std::size_t max_name_bytes = 255;
// Counted with the dot, so at most 15 bytes after it.
constexpr std::size_t max_kept_extension = 16;

// One character of `text` from `pos`: its length in bytes, or 0 when the
// bytes there are not well-formed UTF-8.
std::size_t utf8_length(std::string_view text, std::size_t pos, char32_t& code)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(pos);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // Refuses overlong forms, surrogates and codes past the end of Unicode: C0 AF would decode to
    // 0x2F, a '/', but that is below the 0x80 a two-byte form must reach.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary (text is well-formed here).
std::string_view cut(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // text[end] is the first byte left out; while it continues a character, the cut moves back to
    // drop that character whole.
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string clean_download_name(std::string_view suggested)
{
    auto slash = suggested.find_last_of("/\\");
    std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);

    std::string name;
    for (std::size_t pos = 0; pos < last.size();) {
        char32_t code = 0;
        std::size_t length = utf8_length(last, pos, code);
        if (length == 0) {
            // Steps over one byte only, so E2 82 followed by 'A' gives "__A" and the 'A' survives.
            name += '_';
            ++pos;
            continue;
        }
        if (!is_control(code))
            name.append(last.substr(pos, length));
        pos += length;
    }
    // No hidden files, no "." or "..".
    name.erase(0, name.find_first_not_of(". "));
    if (name.empty())
        return "download";
    if (name.size() <= max_name_bytes)
        return name;

    // A 300-byte name ending in ".txt" has its 296-byte stem cut to 251. An extension over the
    // limit counts as part of the stem and is cut with it.
    auto dot = name.rfind('.');
    std::string_view extension;
    if (dot != std::string::npos && name.size() - dot <= max_kept_extension)
        extension = std::string_view(name).substr(dot);
    std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return std::string(cut(stem, max_name_bytes - extension.size())) + std::string(extension);
}

} // namespace window
