// kestrum-bench-first-paint TITLE [TIMEOUT_SECONDS]
//
// Waits for a viewable window titled TITLE and prints, as CLOCK_MONOTONIC
// nanoseconds, the first moment the band down the middle of the window
// shows page content: mostly light pixels (the page background) with at
// least `enough_ink` pixels of ink (dark grey, as the wordmark and the
// headline are drawn). A freshly mapped window is black or patterned
// until its first paint, and then only background colour until the page
// draws, so neither counts. The bench starts this probe, then the program
// under test, and treats both programs alike.
//
// The band is read from the root window through shared memory every few
// milliseconds, which costs a few percent of one core. Exits 1 on timeout.

#include "x_window.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using bench::now_ns;

constexpr int band_width = 320;
constexpr int enough_ink = 200;
constexpr long poll_ns = 3'000'000;

// Channel order does not matter to either test.
bool ink(unsigned long pixel)
{
    unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return r < 0x60 && g < 0x60 && b < 0x60 && r + g + b >= 0x18; // pure black is an unpainted window
}

bool light(unsigned long pixel) { return (pixel & 0xff) > 0xd0 && ((pixel >> 8) & 0xff) > 0xd0 && ((pixel >> 16) & 0xff) > 0xd0; }

// Direct reads for the usual 32-bit pixels, XGetPixel for anything else.
bool shows_content(XImage* image)
{
    long inked = 0, lit = 0;
    for (int y = 0; y < image->height; ++y) {
        const char* row = image->data + std::ptrdiff_t(y) * image->bytes_per_line;
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel;
            if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
                std::uint32_t value;
                std::memcpy(&value, row + 4 * x, 4);
                pixel = value;
            } else {
                pixel = XGetPixel(image, x, y);
            }
            inked += ink(pixel);
            lit += light(pixel);
        }
    }
    return inked >= enough_ink && lit * 2 >= long(image->width) * image->height;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TITLE [TIMEOUT_SECONDS]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    long long deadline = now_ns() + (argc > 2 ? std::atoll(argv[2]) : 30) * 1'000'000'000LL;

    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "first-paint: no X display with MIT-SHM\n");
        return 2;
    }
    XSetErrorHandler(bench::ignore_x_errors);
    Window root = DefaultRootWindow(display);
    int screen = DefaultScreen(display);

    Window window = 0;
    XImage* band = nullptr;
    XShmSegmentInfo shm {};
    int band_x = 0;
    timespec pause { 0, poll_ns };

    for (; now_ns() < deadline; nanosleep(&pause, nullptr)) {
        if (!window) {
            window = bench::find_window(display, root, title, 2);
            if (!window)
                continue;
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) {
            window = 0;
            continue;
        }
        if (!band) {
            int width = attributes.width < band_width ? attributes.width : band_width;
            band_x = (attributes.width - width) / 2;
            band = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                nullptr, &shm, unsigned(width), unsigned(attributes.height));
            shm.shmid = shmget(IPC_PRIVATE, size_t(band->bytes_per_line) * band->height, IPC_CREAT | 0600);
            shm.shmaddr = band->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
            shm.readOnly = False;
            XShmAttach(display, &shm);
            shmctl(shm.shmid, IPC_RMID, nullptr); // freed once both sides detach
        }
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        if (!XShmGetImage(display, root, band, x + band_x, y, AllPlanes))
            continue;
        if (shows_content(band)) {
            std::printf("%lld\n", now_ns());
            return 0;
        }
    }
    std::fprintf(stderr, "first-paint: no ink in a window titled '%s' before the timeout\n", title);
    return 1;
}
