// The real program seen from outside, as the desktop sees it: its window's
// title and sizes, its end when the window closes, and its stop message
// without a display.

// gtest first: Xlib defines macros (None, Bool, Status) that break its headers.
#include <gtest/gtest.h>

#include "shell/identity.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct TempDir {
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "kestrum-program-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the program with `overrides` on top of this process's environment
// (an empty value removes the variable) and its standard error in `stderr_path`.
pid_t start_program(const std::vector<std::pair<std::string, std::string>>& overrides, const fs::path& stderr_path)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : overrides)
            replaced |= entry.starts_with(name + "=");
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& [name, value] : overrides)
        if (!value.empty())
            env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = { const_cast<char*>(KESTRUM_PROGRAM), nullptr };
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, KESTRUM_PROGRAM, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status once the process has ended, within `timeout`.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

std::optional<std::string> window_name(Display* display, Window window)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return std::nullopt;
    std::string text = name;
    XFree(name);
    return text;
}

void find_windows(Display* display, Window root, const std::string& title, std::vector<Window>& found)
{
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root_return, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (window_name(display, children[i]) == title && XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable)
            found.push_back(children[i]);
        else
            find_windows(display, children[i], title, found);
    }
    if (children)
        XFree(children);
}

Window find_window(Display* display, Window root, const std::string& title)
{
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root_return, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (window_name(display, children[i]) == title && XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable)
            found = children[i];
        else
            found = find_window(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "no display";
    }
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (display)
            XCloseDisplay(display);
    }
    Window wait_for_window()
    {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Window w = find_window(display, DefaultRootWindow(display), "Kestrum"))
                return w;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }
    void close_window(Window window)
    {
        Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    std::optional<int> take_exit(std::chrono::milliseconds timeout)
    {
        auto status = wait_for_exit(pid, timeout);
        if (status)
            pid = -1;
        return status;
    }

    Display* display = nullptr;
    pid_t pid = -1;
    TempDir home;
};

} // namespace

TEST_F(Program, OpensItsWindowWithTitleAndSizesAndEndsWhenItCloses)
{
    // No engine anywhere: the window shows the error card and stays open.
    pid = start_program({ { "XDG_DATA_HOME", home.path.string() }, { "KESTRUM_RUNTIME", (home.path / "none").string() } },
        home.path / "stderr");
    Window window = wait_for_window();
    ASSERT_NE(window, 0u) << read_file(home.path / "stderr");

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 1320);
    EXPECT_EQ(attributes.height, 880);

    XSizeHints hints {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 960);
    EXPECT_EQ(hints.min_height, 640);

    XClassHint class_hint;
    ASSERT_TRUE(XGetClassHint(display, window, &class_hint));
    EXPECT_STREQ(class_hint.res_name, "app.kestrum.desktop");
    EXPECT_STREQ(class_hint.res_class, "app.kestrum.desktop");
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);

    close_window(window);
    auto status = take_exit(5s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its window closed";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(Program, ReachesTheDemoWorkbenchAndStopsTheEngineWithoutKillingIt)
{
    pid = start_program({ { "XDG_DATA_HOME", home.path.string() }, { "KESTRUM_RUNTIME", KESTRUM_DEMO_RUNTIME } },
        home.path / "stderr");
    fs::path log = home.path / "app.kestrum.desktop/logs/desktop.log";
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (read_file(log).find("workbench rendered") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::string text = read_file(log);
    ASSERT_NE(text.find("] workbench rendered\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("] Kestrum ") + kestrum_desktop::identity::version + " starting ("), std::string::npos);
    EXPECT_NE(text.find("] $ kestrum --json ui --no-browser\n"), std::string::npos);
    EXPECT_NE(text.find("] workbench ready\n"), std::string::npos);
    EXPECT_NE(text.find("] page loaded http://127.0.0.1:"), std::string::npos);

    Window window = wait_for_window();
    ASSERT_NE(window, 0u);
    auto closed_at = std::chrono::steady_clock::now();
    close_window(window);
    auto status = take_exit(10s);
    ASSERT_TRUE(status.has_value());
    // An engine that had to be killed would have held the exit for 5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 4s);
    EXPECT_TRUE(WIFEXITED(*status));
}

TEST_F(Program, TwoCopiesRunSideBySideEachWithItsOwnWindowAndRun)
{
    TempDir other;
    pid = start_program({ { "XDG_DATA_HOME", home.path.string() }, { "KESTRUM_RUNTIME", KESTRUM_DEMO_RUNTIME } },
        home.path / "stderr");
    pid_t second = start_program({ { "XDG_DATA_HOME", other.path.string() }, { "KESTRUM_RUNTIME", KESTRUM_DEMO_RUNTIME } },
        other.path / "stderr");

    std::vector<Window> windows;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (windows.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        windows.clear();
        find_windows(display, DefaultRootWindow(display), "Kestrum", windows);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(windows.size(), 2u);
    for (const auto& dir : { home.path, other.path }) {
        fs::path log = dir / "app.kestrum.desktop/logs/desktop.log";
        while (read_file(log).find("workbench ready") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        EXPECT_NE(read_file(log).find("] workbench ready\n"), std::string::npos) << dir;
    }
    kill(second, SIGTERM);
    auto status = wait_for_exit(second, 10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(ProgramWithoutDisplay, StopsWithTheGtkMessage)
{
    TempDir dir;
    pid_t pid = start_program({ { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } }, dir.path / "stderr");
    auto status = wait_for_exit(pid, 20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    EXPECT_NE(read_file(dir.path / "stderr").find("Failed to initialize gtk backend!"), std::string::npos);
}
