#include "log/log.h"

#include "url/utf8.h"

namespace kestrum_desktop {

// Each maximal ill-formed part becomes one U+FFFD, as Unicode recommends for
// lossy decoding.
std::string path_to_text(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        url::Utf8Step step = url::decode_utf8_at(bytes, i);
        if (step.code_point)
            text.append(bytes, i, step.length);
        else
            text += "\xEF\xBF\xBD"; // U+FFFD
        i += step.length;
    }
    return text;
}

} // namespace kestrum_desktop
