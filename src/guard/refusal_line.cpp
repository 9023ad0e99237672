#include "guard/refusal_line.h"

#include "guard/page_load_check.h"
#include "log/bounded_text.h"

namespace kestrum_desktop {

std::string data_address_summary(std::string_view media_type, std::size_t bytes)
{
    // The media type is the page's text too: short, and never the content.
    constexpr std::size_t media_type_bytes = 100;
    return "data: " + cut_to_bytes(media_type.empty() ? "text/plain" : media_type, media_type_bytes) + ", "
        + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string data_address_summary(const url::DataAddress& address)
{
    return data_address_summary(address.media_type, url::data_content_size(address));
}

std::string data_address_summary(const url::Url& address)
{
    return data_address_summary(url::split_data_path(address.path));
}

std::string short_address_for_log(const url::Url& address)
{
    if (address.scheme == "data")
        return data_address_summary(address);
    constexpr std::size_t limit = 200;
    // An address without a host (mail, about:) is written as it is spelled:
    // "mailto:someone@host", not "mailto://someone@host".
    if (!address.host)
        return cut_to_bytes(address.scheme + ":" + address.path, limit);
    return cut_to_bytes(short_page_address(address), limit);
}

} // namespace kestrum_desktop
