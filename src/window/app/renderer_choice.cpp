/*
 * Decides once, through an environment variable, which renderer WebKit uses, and tells from the
 * same switches how pages will arrive.
 */
#include "window/app/renderer_choice.h"

#include "platform/process.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace window {

namespace {

    constexpr const char* dmabuf_switch = "WEBKIT_DISABLE_DMABUF_RENDERER";

    // WebKit reads these switches as on when set to anything but "0".
    bool switched_on(const char* name)
    {
        const char* value = std::getenv(name);
        return value && std::string_view(value) != "0";
    }

    bool has_render_node()
    {
        std::error_code ec;
        // With the error code passed, a missing /dev/dri gives an empty range and so counts as no
        // render node.
        for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
            if (entry.path().filename().string().starts_with("renderD"))
                return true;
        }
        return false;
    }

} // namespace

void choose_renderer()
{
    // Being set is enough here: even "0" is left as the user's choice.
    if (std::getenv(dmabuf_switch) || has_render_node())
        return;
    setenv(dmabuf_switch, "1", 0);
    platform::keep_from_children(dmabuf_switch);
}

bool pages_arrive_as_images()
{
    return switched_on(dmabuf_switch) || switched_on("WEBKIT_DISABLE_COMPOSITING_MODE");
}

} // namespace window
