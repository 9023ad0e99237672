/*
 * Sets WebKit's switch against its DMA-BUF renderer when /dev/dri lists no render node, leaving a
 * value already in the environment alone.
 */
#include "platform/gtk/renderer_choice.h"

#include "platform/process.h"

#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {

    constexpr const char* dmabuf_switch = "WEBKIT_DISABLE_DMABUF_RENDERER";

    bool has_render_node()
    {
        // With `ec`, a missing /dev/dri gives an empty loop, not an exception, so the answer is
        // false.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
            if (entry.path().filename().string().starts_with("renderD"))
                return true;
        }
        return false;
    }

} // namespace

void choose_renderer()
{
    if (std::getenv(dmabuf_switch) || has_render_node())
        return;
    setenv(dmabuf_switch, "1", 0);
    keep_from_children(dmabuf_switch);
}

} // namespace platform
