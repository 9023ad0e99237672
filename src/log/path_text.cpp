#include "log/log.h"

namespace kestrum_desktop {

namespace {

    constexpr const char* replacement = "\xEF\xBF\xBD"; // U+FFFD

    bool in(unsigned char byte, unsigned char low, unsigned char high)
    {
        return byte >= low && byte <= high;
    }

} // namespace

// Each maximal ill-formed part becomes one U+FFFD, as Unicode recommends for
// lossy decoding.
std::string path_to_text(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    std::string text;
    text.reserve(bytes.size());

    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }

        size_t length = 0;
        unsigned char second_low = 0x80, second_high = 0xBF;
        if (in(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (in(lead, 0xE0, 0xEF)) {
            length = 3;
            if (lead == 0xE0)
                second_low = 0xA0;
            if (lead == 0xED)
                second_high = 0x9F;
        } else if (in(lead, 0xF0, 0xF4)) {
            length = 4;
            if (lead == 0xF0)
                second_low = 0x90;
            if (lead == 0xF4)
                second_high = 0x8F;
        }
        if (length == 0) {
            text += replacement;
            ++i;
            continue;
        }

        size_t good = 1;
        while (good < length && i + good < bytes.size()) {
            auto next = static_cast<unsigned char>(bytes[i + good]);
            bool fits = good == 1 ? in(next, second_low, second_high) : in(next, 0x80, 0xBF);
            if (!fits)
                break;
            ++good;
        }
        if (good == length)
            text.append(bytes, i, length);
        else
            text += replacement;
        i += good;
    }
    return text;
}

} // namespace kestrum_desktop
