// kestrum-bench-motion TITLE SECONDS [INTERVAL_MS] [SCALE]
//
// Samples the two endless animations of the splash page from the screen:
// every INTERVAL_MS (default 4) for SECONDS it reads two small rectangles
// of the window titled TITLE through MIT-SHM and prints one line per read:
//
//   f T_NS TILE_Y SPINNER_DEG
//
// T_NS is CLOCK_MONOTONIC at the middle of the read. TILE_Y is the
// vertical centroid, in device pixels, of the tile's accent-red cube
// weighted by red minus green: the cube moves rigidly with the tile and
// sits on the tile's own white, so the centroid follows the tile exactly,
// fractions of a pixel included (a blended position shows as one), and the
// page's grid and the tile's shadow, which do not move with it or carry no
// red, weigh nothing. SPINNER_DEG is the angular centroid of the spinner's
// accent arc (weight: how far green falls below the ring's pale wash)
// around the ring's centre, clockwise from straight up.
//
// Before sampling it finds both in one full read of the window: the cube
// as the accent-red pixels in the middle column of width 92×SCALE, the
// spinner as the accent-red pixels elsewhere below it, whose ring (wash
// and arc) gives the centre. It prints "tile X Y W H" and
// "spinner CX CY RADIUS" (window coordinates) first. Exits 1 when either
// is not found.

#include "x_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    void add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

bool accent(bench::Rgb p) { return p.r > 150 && p.r - p.g > 60; }

// Pale ring wash (#fbece8) and anything redder, but not the page's greys.
bool ring(bench::Rgb p) { return p.r > 200 && p.r - p.b > 8; }

double tile_centroid(XImage* image)
{
    double moment = 0, weight = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            auto p = bench::pixel_at(image, x, y);
            double w = p.r - p.g; // linear in the pixel, so blends of positions average
            moment += w * (y + 0.5);
            weight += w;
        }
    return weight > 0 ? moment / weight : NAN;
}

double spinner_angle(XImage* image, double cx, double cy, double radius)
{
    double sx = 0, sy = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > (radius + 1) * (radius + 1))
                continue;
            auto p = bench::pixel_at(image, x, y);
            double w = std::max(0, 0xec - p.g);
            sx += w * dx;
            sy += w * dy;
        }
    double degrees = std::atan2(sx, -sy) * 180 / M_PI;
    return degrees < 0 ? degrees + 360 : degrees;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE SECONDS [INTERVAL_MS] [SCALE]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    long long duration = std::llround(std::atof(argv[2]) * 1e9);
    long long interval = argc > 3 ? std::llround(std::atof(argv[3]) * 1e6) : 4'000'000;
    int scale = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;

    // Declared first, closed last: the shared-memory images detach from it.
    std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    Display* display = connection.get();
    if (!display || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "motion: no X display with MIT-SHM\n");
        return 2;
    }
    XSetErrorHandler(bench::ignore_x_errors);
    Window root = DefaultRootWindow(display);
    Window window = bench::find_window(display, root, title, 2);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "motion: no viewable window titled '%s'\n", title);
        return 1;
    }
    int wx = 0, wy = 0;
    Window child;
    XTranslateCoordinates(display, window, root, 0, 0, &wx, &wy, &child);

    Box cube, arc, ring_box;
    {
        bench::ScreenArea whole(display, attributes.width, attributes.height);
        if (!whole.read(wx, wy)) {
            std::fprintf(stderr, "motion: cannot read the window\n");
            return 1;
        }
        XImage* image = whole.image();
        int middle = attributes.width / 2;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                if (std::abs(x - middle) <= 46 * scale && accent(bench::pixel_at(image, x, y)))
                    cube.add(x, y);
        for (int y = cube.y1 + 1; !cube.empty() && y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                if (std::abs(x - middle) > 60 * scale && accent(bench::pixel_at(image, x, y)))
                    arc.add(x, y);
        for (int y = std::max(0, arc.y0 - 12 * scale); !arc.empty() && y <= std::min(image->height - 1, arc.y1 + 12 * scale); ++y)
            for (int x = std::max(0, arc.x0 - 12 * scale); x <= std::min(image->width - 1, arc.x1 + 12 * scale); ++x)
                if (ring(bench::pixel_at(image, x, y)))
                    ring_box.add(x, y);
    }
    if (cube.empty() || ring_box.empty()) {
        std::fprintf(stderr, "motion: no %s in the window\n", cube.empty() ? "tile" : "spinner");
        return 1;
    }

    // The tile's rectangle: the cube with room for the 4 px of motion
    // (and a little more) above and below; it stays on the tile's white.
    int margin = 4 * scale + 3;
    int tile_x = cube.x0 - 2, tile_y = cube.y0 - margin;
    bench::ScreenArea tile(display, cube.x1 - cube.x0 + 5, cube.y1 - cube.y0 + 1 + 2 * margin);
    double cx = (ring_box.x0 + ring_box.x1 + 1) / 2.0, cy = (ring_box.y0 + ring_box.y1 + 1) / 2.0;
    double radius = (ring_box.x1 - ring_box.x0 + 1) / 2.0;
    int half = int(std::ceil(radius)) + 2;
    int spin_x = int(std::floor(cx)) - half, spin_y = int(std::floor(cy)) - half;
    bench::ScreenArea spinner(display, 2 * half, 2 * half);
    std::printf("tile %d %d %d %d\n", tile_x, tile_y, tile.image()->width, tile.image()->height);
    std::printf("spinner %.1f %.1f %.1f\n", cx, cy, radius);

    std::string lines;
    lines.reserve(64 * size_t(duration / interval + 1));
    long long began = bench::now_ns();
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (true) {
        long long before = bench::now_ns();
        if (before - began > duration)
            break;
        if (!tile.read(wx + tile_x, wy + tile_y) || !spinner.read(wx + spin_x, wy + spin_y)) {
            std::fprintf(stderr, "motion: the window went away\n");
            return 1;
        }
        long long after = bench::now_ns();
        char line[96];
        std::snprintf(line, sizeof line, "f %lld %.4f %.3f\n", (before + after) / 2,
            tile_y + tile_centroid(tile.image()),
            spinner_angle(spinner.image(), cx - spin_x, cy - spin_y, radius));
        lines += line;
        // A fixed schedule; after a stall, carry on from now rather than catch up.
        next.tv_nsec += interval;
        while (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        long long next_ns = next.tv_sec * 1'000'000'000LL + next.tv_nsec;
        if (next_ns < bench::now_ns())
            clock_gettime(CLOCK_MONOTONIC, &next);
        else
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    std::fputs(lines.c_str(), stdout);
    return 0;
}
