/*
 * Shortens text by characters or by bytes, adding the ellipsis only when something was cut off.
 */
#include "log/bounded_text.h"

#include "url/utf8.h"

namespace kestrum_desktop {

namespace {

    constexpr std::string_view ellipsis = "…";

    // A byte that continues a character rather than starting one.
    bool is_continuation(char byte)
    {
        return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    }

} // namespace

std::string cut_to_characters(std::string_view text, std::size_t limit)
{
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size(); ++characters) {
        // Tested only while text remains, so a text of exactly `limit` characters comes back
        // whole.
        if (characters == limit)
            return std::string(text.substr(0, at)).append(ellipsis);
        at += url::decode_utf8_at(text, at).length;
    }
    return std::string(text);
}

std::string cut_to_bytes(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    // With limit 2, "aé" is 3 bytes and text[2] continues the é, so end drops to 1: "a…".
    while (end > 0 && is_continuation(text[end]))
        --end;
    return std::string(text.substr(0, end)).append(ellipsis);
}

} // namespace kestrum_desktop
