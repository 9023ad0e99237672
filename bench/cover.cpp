// kestrum-bench-cover
//
// Covers the whole screen with one override-redirect window, the way
// another application's window hides the program under test, so that the
// program's window is fully obscured (X11 VisibilityNotify). Prints
// "covered" once the window is mapped on top, keeps it on top, and ends
// (removing it) when its standard input reaches end of file.

#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cover: no X display\n");
        return 2;
    }
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = VisibilityChangeMask;
    Window cover = XCreateWindow(display, RootWindow(display, screen), 0, 0,
        unsigned(DisplayWidth(display, screen)), unsigned(DisplayHeight(display, screen)), 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    std::printf("covered\n");
    std::fflush(stdout);

    pollfd watched[2] = { { 0, POLLIN, 0 }, { ConnectionNumber(display), POLLIN, 0 } };
    while (true) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured) {
                XRaiseWindow(display, cover); // something mapped above: stay on top
                XFlush(display);
            }
        }
        if (poll(watched, 2, -1) < 0)
            break;
        if (watched[0].revents) {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
