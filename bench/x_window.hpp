// Small pieces the X11 bench helpers share: the monotonic clock the bench
// compares against, finding the program's window by title, and reading a
// rectangle of the screen through MIT-SHM.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace bench {

inline long long now_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Depth-first over the window tree: a window manager may have reparented
// the program's window into a frame.
inline Window find_window(Display* display, Window parent, const char* title, int depth)
{
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            XFree(name);
        }
        if (!found && depth > 0)
            found = find_window(display, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

struct Rgb {
    int r, g, b;
};

// 0xRRGGBB for the usual 24/32-bit TrueColor visuals.
inline Rgb pixel_at(XImage* image, int x, int y)
{
    unsigned long pixel;
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
        std::uint32_t value;
        std::memcpy(&value, image->data + std::ptrdiff_t(y) * image->bytes_per_line + 4 * x, 4);
        pixel = value;
    } else {
        pixel = XGetPixel(image, x, y);
    }
    return { int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff) };
}

// A rectangle of the root window read through shared memory; the image
// lives as long as the display connection.
class ScreenArea {
public:
    ScreenArea(Display* display, int width, int height)
        : display_(display)
    {
        int screen = DefaultScreen(display);
        image_ = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
            ZPixmap, nullptr, &shm_, unsigned(width), unsigned(height));
        if (!image_)
            return;
        shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(image_->height), IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display, &shm_);
        XSync(display, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr); // freed once both sides detach
    }
    ~ScreenArea()
    {
        if (!image_)
            return;
        XShmDetach(display_, &shm_);
        image_->data = nullptr; // the segment is not the image's to free
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
    }
    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;

    bool read(int x, int y)
    {
        return image_ && XShmGetImage(display_, DefaultRootWindow(display_), image_, x, y, AllPlanes);
    }
    XImage* image() const { return image_; }

private:
    Display* display_;
    XShmSegmentInfo shm_ {};
    XImage* image_ = nullptr;
};

} // namespace bench
