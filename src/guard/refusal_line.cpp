/*
 * Turns an address into short text for a log line. A data address is reduced to its media type and
 * a byte count worked out from the encoded text, without decoding it; any other keeps scheme,
 * host, port and path, cut to a limit.
 */
#include "guard/refusal_line.h"

#include "guard/page_load_check.h"
#include "log/bounded_text.h"

#include <cctype>

namespace kestrum_desktop {

namespace {

bool ends_with_base64(std::string_view media_type)
{
    constexpr std::string_view marker = ";base64";
    if (media_type.size() < marker.size())
        return false;
    auto tail = media_type.substr(media_type.size() - marker.size());
    // Only the tail is lowered, since the marker is already lowercase.
    for (std::size_t i = 0; i < marker.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != marker[i])
            return false;
    return true;
}

// How many bytes the percent-encoded `text` stands for.
std::size_t decoded_size(std::string_view text)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size(); ++size) {
        // An escape counts as one byte only when both hex digits are there: "a%20b" gives 3, a
        // trailing "%4" gives 2.
        bool escape = text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]));
        i += escape ? 3 : 1;
    }
    return size;
}

std::size_t base64_size(std::string_view text)
{
    std::size_t symbols = 0;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')
            ++symbols;
    // Four symbols carry three bytes, rounded down; padding is not counted, so "TQ==" has 2
    // symbols and gives 1.
    return symbols * 3 / 4;
}

} // namespace

std::string data_address_summary(const url::Url& address)
{
    std::string_view body = address.path;
    auto comma = body.find(',');
    // Without a comma, npos makes the whole body the media type and the content is empty, so the
    // count is 0.
    std::string_view media_type = body.substr(0, comma);
    std::string_view content = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
    bool base64 = ends_with_base64(media_type);
    if (base64)
        media_type.remove_suffix(std::string_view(";base64").size());
    std::size_t bytes = base64 ? base64_size(content) : decoded_size(content);
    // The media type is the page's text too: short, and never the content.
    constexpr std::size_t media_type_bytes = 100;
    return "data: " + cut_to_bytes(media_type.empty() ? "text/plain" : media_type, media_type_bytes) + ", "
        + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string short_address_for_log(const url::Url& address)
{
    if (address.scheme == "data")
        return data_address_summary(address);
    constexpr std::size_t limit = 200;
    return cut_to_bytes(short_page_address(address), limit);
}

} // namespace kestrum_desktop
