/*
 * Finds windows by walking the X server's window tree with a caller's predicate, and asks them to
 * close with a client message. A title search is the same walk with a title comparison as its
 * predicate, and the waits repeat the walk every 50 ms until enough is found or time runs out.
 * Without a connection a search finds nothing and a close does nothing.
 */
#include "x_windows.h"

#include "wait.h"

#include <X11/Xlib.h>

#include <optional>
#include <thread>

namespace test_support {

namespace {

    // Depth first, with `root` itself never tested. A window that matches but is not viewable is
    // still searched below, so a viewable match inside it is found.
    void find_windows(Display* display, Window root, const WindowMatch& match, std::vector<unsigned long>& found)
    {
        Window root_return, parent;
        Window* children = nullptr;
        unsigned count = 0;
        // A window that went away after it was listed fails here, and the walk goes on with its
        // siblings.
        if (!XQueryTree(display, root, &root_return, &parent, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (match(children[i]) && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found.push_back(children[i]);
            else
                find_windows(display, children[i], match, found);
        }
        if (children)
            XFree(children);
    }

    int ignore_error(Display*, XErrorEvent*) { return 0; }

    // Windows of other programs may go between the listing and the look at
    // them: Xlib's own handler would end this process for that BadWindow.
    // The calls made meanwhile then simply fail.
    class IgnoredXErrors {
    public:
        // Xlib keeps one error handler for the whole process, so the old one is kept to be put
        // back.
        explicit IgnoredXErrors(Display* display)
            : display_(display)
            , previous_(XSetErrorHandler(ignore_error))
        {
        }
        ~IgnoredXErrors()
        {
            // Errors arrive after the calls that caused them. Waiting for the server here makes
            // late ones meet ignore_error and not the restored handler.
            XSync(display_, False);
            XSetErrorHandler(previous_);
        }
        IgnoredXErrors(const IgnoredXErrors&) = delete;
        IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

    private:
        Display* display_;
        XErrorHandler previous_;
    };

} // namespace

XWindows::XWindows(const std::string& display_name)
    : display_(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str()))
{
}

XWindows::~XWindows()
{
    if (display_)
        XCloseDisplay(display_);
}

std::vector<unsigned long> XWindows::matching(const WindowMatch& match)
{
    std::vector<unsigned long> found;
    if (display_) {
        // Built only once display_ is known to be open, because its destructor syncs on it.
        IgnoredXErrors ignored(display_);
        find_windows(display_, DefaultRootWindow(display_), match, found);
    }
    return found;
}

unsigned long XWindows::wait_for_match(const WindowMatch& match, std::chrono::milliseconds timeout)
{
    std::vector<unsigned long> found;
    poll_until([&] {
        // Each round replaces the list, so the result is from the last look and not a sum of all
        // looks.
        found = matching(match);
        return !found.empty();
    }, timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    return found.empty() ? 0 : found.front();
}

std::vector<unsigned long> XWindows::titled(const std::string& title)
{
    // An untitled window gives nullopt, which equals no string, so even an empty `title` does not
    // match it.
    return matching([&](unsigned long window) { return title_of(display_, window) == title; });
}

std::vector<unsigned long> XWindows::wait_for_windows(const std::string& title, std::size_t count,
    std::chrono::milliseconds timeout)
{
    std::vector<unsigned long> found;
    poll_until([&] {
        found = titled(title);
        return found.size() >= count;
    }, timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    return found;
}

unsigned long XWindows::wait_for_window(const std::string& title, std::chrono::milliseconds timeout)
{
    auto found = wait_for_windows(title, 1, timeout);
    return found.empty() ? 0 : found.front();
}

std::optional<std::string> title_of(_XDisplay* display, unsigned long window)
{
    char* name = nullptr;
    // Xlib allocates the name, so it is copied and then freed with XFree.
    if (!XFetchName(display, window, &name) || !name)
        return std::nullopt;
    std::string text = name;
    XFree(name);
    return text;
}

void request_close(_XDisplay* display, unsigned long window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // No reply is awaited, so without the flush the request could stay in Xlib's buffer.
    XFlush(display);
}

void XWindows::close(unsigned long window)
{
    if (display_)
        request_close(display_, window);
}

} // namespace test_support
