#include "platform/os_error.h"

#include <cstring>

namespace platform {

std::string os_error_text(int code)
{
    // The untranslated description: the window toolkit sets the locale, and
    // these texts are shown as the system wrote them.
    const char* description = strerrordesc_np(code);
    std::string text = description ? description : "Unknown error " + std::to_string(code);
    return text + " (os error " + std::to_string(code) + ")";
}

} // namespace platform
