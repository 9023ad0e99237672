/*
 * Tells a blank window, the splash and the workbench apart by sampling a grid of pixels: one green
 * sample settles it at once, otherwise any sample unlike the top left one means splash.
 */
#include "support/window_sight.h"

#include <cstdlib>

namespace test_support {

namespace {

    bool is_workbench_green(std::uint32_t pixel)
    {
        // Red keeps every bit above the low sixteen, so a pixel with a nonzero top byte never
        // matches. Channels may be off by 7: 0x3AA366 (58, 163, 102) still counts.
        int r = int(pixel >> 16), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
        return std::abs(r - 51) < 8 && std::abs(g - 170) < 8 && std::abs(b - 102) < 8;
    }

} // namespace

Sight sight_of(int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel)
{
    if (width <= 0 || height <= 0)
        return Sight::nothing;
    const std::uint32_t first = pixel(0, 0);
    bool uniform = true;
    for (int y = 0; y < height; y += 4) {
        for (int x = 0; x < width; x += 4) {
            std::uint32_t here = pixel(x, y);
            if (is_workbench_green(here))
                return Sight::workbench;
            uniform = uniform && here == first;
        }
    }
    return uniform ? Sight::nothing : Sight::splash;
}

std::string sights_text(const std::vector<Sight>& sights)
{
    std::string text;
    for (Sight sight : sights)
        text += sight == Sight::nothing ? "nothing " : sight == Sight::splash ? "splash " : "workbench ";
    return text;
}

} // namespace test_support
