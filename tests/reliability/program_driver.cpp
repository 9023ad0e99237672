/*
 * Starts the program under test as a child process, finds and closes its window over an X
 * connection of its own, and collects its exit. The constructors only prepare the child's streams
 * and leave the rest to start. The methods share pid_, which is set to -1 once wait_for_exit or
 * kill_hard has reaped the child, so the destructor then has nothing left to kill. The waits for a
 * window or an exit poll until a deadline.
 */
#include "program_driver.h"

// gtest before Xlib: Xlib defines macros (None, Bool, Status) that break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace reliability {

using namespace std::chrono_literals;

long long monotonic_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void become_subreaper()
{
    // Must run before the program dies, as orphans get their new parent at that moment. A failed
    // ASSERT_EQ returns from this function only; the caller goes on.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
}

bool reap_if_ended(pid_t pid)
{
    int status = 0;
    // A child still running gives 0, hence false. Below, errno is compared with ECHILD before kill
    // can overwrite it. Signal 0 only tests for existence, so a process that may not be signalled
    // (EPERM) counts as still there.
    pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid)
        return true;
    // Not ours to reap (or already reaped): gone when no such process is left.
    return result < 0 && errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH;
}

Program::Program(const std::vector<std::pair<std::string, std::string>>& overrides, const std::filesystem::path& stderr_path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    start(overrides, actions);
    posix_spawn_file_actions_destroy(&actions);
}

Program::Program(const std::vector<std::pair<std::string, std::string>>& overrides, WithoutStandardStreams)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addclose(&actions, fd);
    start(overrides, actions);
    posix_spawn_file_actions_destroy(&actions);
}

void Program::start(const std::vector<std::pair<std::string, std::string>>& overrides, posix_spawn_file_actions_t& streams)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        // The "=" limits the match to whole names: overriding PATH drops "PATH=/bin" but keeps
        // "PATHEXT=x".
        for (const auto& [name, value] : overrides)
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        if (!replaced)
            env.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        env.push_back(name + "=" + value);
    // These pointers lead into the strings of env, so env must be complete first: a later
    // push_back could move them.
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    char* argv[] = { const_cast<char*>(KESTRUM_PROGRAM), nullptr };
    EXPECT_EQ(posix_spawn(&pid_, KESTRUM_PROGRAM, &streams, nullptr, argv, envp.data()), 0);

    // Uses the DISPLAY of this process; an override of it reaches only the child.
    display_ = XOpenDisplay(nullptr);
    EXPECT_NE(display_, nullptr) << "no display";
}

Program::~Program()
{
    kill_hard();
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
}

std::optional<int> Program::wait_for_exit(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        // Tested before the deadline, so even a zero timeout polls once. The status is the raw
        // one: on Linux exit code 3 arrives as 768 and needs WEXITSTATUS. Clearing pid_ matters
        // because the kernel may reuse a reaped pid.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

void Program::kill_hard()
{
    // Without this check, kill would get -1, which signals every process this one may signal.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

namespace {

    bool titled(Display* display, Window window, const char* title)
    {
        char* name = nullptr;
        if (!XFetchName(display, window, &name) || !name)
            return false;
        bool same = std::string(name) == title;
        XFree(name);
        return same;
    }

    // Searches depth first, since a window manager may put the window inside a frame, below the
    // root's direct children. A window with the right title that is not viewable is passed over,
    // but its children are still searched.
    Window find_window(Display* display, Window root, const char* title)
    {
        Window root_return, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root, &root_return, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (titled(display, children[i], title) && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            else
                found = find_window(display, children[i], title);
        }
        if (children)
            XFree(children);
        return found;
    }

} // namespace

unsigned long Program::wait_for_window(std::chrono::milliseconds timeout)
{
    auto* display = static_cast<Display*>(display_);
    if (!display)
        return 0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Window window = find_window(display, DefaultRootWindow(display), "Kestrum"))
            return window;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

void Program::close_window(unsigned long window)
{
    auto* display = static_cast<Display*>(display_);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window. XSendEvent only
    // queues it, and as no reply is awaited, XFlush has to push it out.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace reliability
