#include "guard/refusal_line.h"

#include "guard/page_load_check.h"

namespace kestrum_desktop {

std::string short_address_for_log(const url::Url& address)
{
    constexpr std::size_t limit = 200;
    std::string text = short_page_address(address);
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "…";
}

} // namespace kestrum_desktop
