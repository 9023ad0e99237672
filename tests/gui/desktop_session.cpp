/*
 * Brings up a throwaway X server, optionally with a window manager, runs the program under test on
 * it, and answers questions about its windows over one Xlib connection. The constructor starts the
 * server, learns its display number and connects; start_program then launches the program with an
 * environment pointing at that display. The process ids and the connection are the shared state:
 * an id above 0 means a child still to be reaped, and a null connection means the session is not
 * ready. The window queries use the connection unchecked, so ready() has to hold before they are
 * called.
 */
#include "desktop_session.h"

#include "support/wait.h"
#include "support/xdotool.h"

// gtest before Xlib: Xlib defines macros (None, Bool, Status) that break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace conventions_test {

using test_support::wait_until;

namespace {

    // Windows come and go while they are looked at; a query about one that
    // just went fails, and that is no reason to end the test.
    int ignore_x_error(Display*, XErrorEvent*) { return 0; }

    // Reads up to 64 items of a 32-bit property of whatever type, so it serves atoms and window
    // ids as well as numbers. A missing property, a vanished window or another format all give an
    // empty vector, which callers take as "not set".
    std::vector<long> cardinals(Display* display, Window window, const char* property)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, AnyPropertyType,
                &type, &format, &count, &after, &data)
                == Success
            && data && format == 32) {
            // Xlib hands out format 32 items as an array of long, even where long is 64 bits wide.
            auto* longs = reinterpret_cast<long*>(data);
            values.assign(longs, longs + count);
        }
        if (data)
            XFree(data);
        return values;
    }

} // namespace

// Each early return leaves windows_ null, which is what ready() reports. Children already started
// stay recorded, so the destructor ends them even after a failed start.
DesktopSession::DesktopSession(int width, int height, bool window_manager)
{
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return;
    std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Xvfb picks a free display number and writes it to fd 3.
    xvfb_ = spawn({ "Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp" }, {}, "/dev/null", pipe_fds[1]);
    // With this copy of the write end open, the read below would never see end of file if Xvfb
    // died without writing a number.
    close(pipe_fds[1]);
    std::string number;
    char c;
    // Collects the digits up to the newline: "99\n" makes number_ 99 and the display name ":99".
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipe_fds[0]);
    if (number.empty())
        return;
    number_ = std::stoi(number);
    // The handler applies to the whole process, not to one connection.
    XSetErrorHandler(&ignore_x_error);
    windows_ = std::make_unique<test_support::XWindows>(display_name());
    if (!windows_->connected()) {
        windows_.reset();
        return;
    }
    if (!window_manager)
        return;
    window_manager_ = spawn({ "openbox", "--sm-disable" }, { { "DISPLAY", display_name() } }, "/dev/null");
    // Managed once the window manager has announced itself on the root window.
    Display* display = windows_->display();
    if (!wait_until([&] { return !cardinals(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK").empty(); })) {
        ADD_FAILURE() << "openbox did not start";
        windows_.reset();
    }
}

DesktopSession::~DesktopSession()
{
    // The connection goes before its server does: Xlib ends a process whose
    // server went away under it.
    windows_.reset();
    // Clients go before the server they draw on. The waitpid after each kill reaps the child, so
    // none is left as a zombie.
    for (pid_t* pid : { &program_, &window_manager_, &xvfb_ }) {
        if (*pid > 0) {
            kill(*pid, SIGKILL);
            waitpid(*pid, nullptr, 0);
        }
    }
}

// Starts argv with this process's environment as changed by the overrides: a non-empty value
// replaces the variable, an empty one removes it. Returns the child's pid, or -1 if the fork
// failed. A failed exec is not seen here; it shows up later as exit status 127.
pid_t DesktopSession::spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& overrides,
    const fs::path& output, int display_fd)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : overrides)
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        // The "=" is part of the compared prefix, so overriding HOME leaves a variable such as
        // HOMEPAGE alone.
        if (!replaced)
            env.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        if (!value.empty())
            env.push_back(name + "=" + value);
    // The pointers lead into the strings of env, so env must not grow or change from here until
    // the exec.
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    // Opened before the fork: the child only duplicates and executes.
    int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_t pid = fork();
    if (pid == 0) {
        // A test killed by its time limit takes its desktop with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The copies made by dup2 lose close-on-exec, while the originals keep it and vanish at
        // the exec.
        if (input < 0 || out < 0 || dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0
            || (display_fd >= 0 && dup2(display_fd, 3) < 0))
            _exit(127);
        // dup2 onto itself keeps close-on-exec; the fd must reach the child.
        if (display_fd == 3)
            fcntl(3, F_SETFD, 0);
        // The lookup of argv[0] uses this process's PATH; a PATH among the overrides only affects
        // what the started program sees.
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (input >= 0)
        close(input);
    if (out >= 0)
        close(out);
    return pid;
}

void DesktopSession::start_program(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& extra)
{
    fs::create_directories(root / "home");
    fs::create_directories(root / "data");
    fs::create_directories(root / "bin");
    std::vector<std::pair<std::string, std::string>> env = {
        { "DISPLAY", display_name() },
        { "WAYLAND_DISPLAY", "" },
        { "HOME", (root / "home").string() },
        { "XDG_DATA_HOME", (root / "data").string() },
        { "PATH", (root / "bin").string() + ":/usr/bin:/bin" },
        { "KESTRUM_RUNTIME", "" },
        { "APPDIR", "" },
        { "NO_AT_BRIDGE", "1" },
    };
    // A default of the same name is dropped first, since spawn would otherwise pass both entries
    // on. An extra variable with an empty value ends up unset.
    for (const auto& variable : extra) {
        std::erase_if(env, [&](const auto& entry) { return entry.first == variable.first; });
        env.push_back(variable);
    }
    program_ = spawn({ KESTRUM_PROGRAM }, env, root / "program-output");
    // Proves only that the fork worked; a program that could not be executed ends soon after with
    // status 127.
    ASSERT_GT(program_, 0);
}

// Reaps the program if it has ended and discards its status, so a wait_for_exit called after a
// false answer has nothing to return.
bool DesktopSession::program_running()
{
    if (program_ <= 0)
        return false;
    int status = 0;
    if (waitpid(program_, &status, WNOHANG) == program_) {
        program_ = -1;
        return false;
    }
    return true;
}

void DesktopSession::signal_program(int signal)
{
    // A pid of -1 would make kill signal every process this user may signal.
    if (program_ > 0)
        kill(program_, signal);
}

// The value is the raw waitpid status, to be taken apart with WIFEXITED and its relatives. If no
// program is running, the whole timeout passes before the empty result.
std::optional<int> DesktopSession::wait_for_exit(std::chrono::milliseconds timeout)
{
    std::optional<int> result;
    wait_until([&] {
        int status = 0;
        if (program_ > 0 && waitpid(program_, &status, WNOHANG) == program_) {
            program_ = -1;
            result = status;
        }
        return result.has_value();
    }, timeout);
    return result;
}

unsigned long DesktopSession::main_window(std::chrono::milliseconds timeout)
{
    return windows_->wait_for_window("Kestrum", timeout);
}

unsigned long DesktopSession::dialog_of(unsigned long window, std::chrono::milliseconds timeout)
{
    Display* display = windows_->display();
    return windows_->wait_for_match([&](unsigned long candidate) {
        Window owner = 0;
        return XGetTransientForHint(display, candidate, &owner) && owner == window;
    }, timeout);
}

Rect DesktopSession::client_rect(unsigned long window)
{
    Display* display = windows_->display();
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, which is the frame once a window
    // manager has reparented the window; translating the origin gives the place on the screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

// A client at 105,130 of 800 × 600 with extents 5, 5, 30, 5 gives a frame at 100,100 of 810 × 635.
// Without the property the client rectangle itself is returned.
Rect DesktopSession::frame_rect(unsigned long window)
{
    Rect client = client_rect(window);
    auto extents = cardinals(windows_->display(), window, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
    if (extents.size() != 4)
        return client;
    return { client.x - static_cast<int>(extents[0]), client.y - static_cast<int>(extents[2]),
        client.width + static_cast<int>(extents[0] + extents[1]), client.height + static_cast<int>(extents[2] + extents[3]) };
}

Rect DesktopSession::work_area()
{
    Display* display = windows_->display();
    // The property holds four numbers for each virtual desktop, and the first desktop's are used.
    // Without a window manager to set it, the whole screen counts as the work area.
    auto area = cardinals(display, DefaultRootWindow(display), "_NET_WORKAREA");
    if (area.size() < 4)
        return { 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0) };
    return { static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]), static_cast<int>(area[3]) };
}

bool DesktopSession::maximized(unsigned long window)
{
    Display* display = windows_->display();
    auto states = cardinals(display, window, "_NET_WM_STATE");
    long vertical = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    long horizontal = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    bool has_vertical = false, has_horizontal = false;
    for (long state : states) {
        has_vertical |= state == vertical;
        has_horizontal |= state == horizontal;
    }
    // A window stretched in one direction only does not count as maximized.
    return has_vertical && has_horizontal;
}

void DesktopSession::set_maximized(unsigned long window, bool on)
{
    // What a pager or a title-bar double click asks of the window manager.
    Display* display = windows_->display();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // 1 adds and 0 removes the two states named next; both travel in one message, so the window
    // changes in a single step.
    event.xclient.data.l[0] = on ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;
    // Sent to the root window with these masks, the message reaches the window manager, which acts
    // on it in its own time. A caller has to poll maximized() for the outcome.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void DesktopSession::press_close_button(unsigned long window)
{
    windows_->close(window);
}

bool DesktopSession::xdotool(const std::vector<std::string>& args)
{
    return test_support::Xdotool(display_name()).succeeds(args);
}

bool DesktopSession::keys(unsigned long window, const std::vector<std::string>& keys)
{
    return test_support::Xdotool(display_name()).keys(window, keys);
}

} // namespace conventions_test
