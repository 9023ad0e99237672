// The real program seen from outside, as the desktop sees it: its window's
// title and sizes, its end when the window closes, and its stop message
// without a display.

#include "support/files.h"
#include "support/program_driver.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x_windows.h"

// gtest before Xlib: Xlib defines macros (None, Bool, Status) that break its headers.
#include <gtest/gtest.h>

#include "shell/identity.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace test_support;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* window_title = "Kestrum";

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!windows.connected())
            GTEST_SKIP() << "no display";
    }
    // Starts the program with its data in `data_home`, a home folder below
    // it, and the engine of `runtime`.
    std::unique_ptr<ProgramDriver> start(const fs::path& data_home, const std::string& runtime)
    {
        fs::create_directories(data_home / "home");
        return std::make_unique<ProgramDriver>(KESTRUM_PROGRAM,
            std::vector<EnvChange> { { "XDG_DATA_HOME", data_home.string() }, { "HOME", (data_home / "home").string() },
                { "KESTRUM_RUNTIME", runtime } },
            data_home / "stderr");
    }

    XWindows windows;
    TempDir home { "kestrum-program" };
};

} // namespace

TEST_F(Program, OpensItsWindowWithTitleAndSizesAndEndsWhenItCloses)
{
    // No engine anywhere: the window shows the error card and stays open.
    auto program = start(home.path(), (home / "none").string());
    Window window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0u) << read_file(home / "stderr");
    Display* display = windows.display();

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

    windows.close(window);
    auto status = program->wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its window closed";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(Program, ReachesTheDemoWorkbenchAndStopsTheEngineWithoutKillingIt)
{
    auto program = start(home.path(), KESTRUM_DEMO_RUNTIME);
    fs::path log = home / "app.kestrum.desktop/logs/desktop.log";
    wait_until([&] { return read_file(log).find("workbench rendered") != std::string::npos; });
    std::string text = read_file(log);
    ASSERT_NE(text.find("] workbench rendered\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("] Kestrum ") + kestrum_desktop::identity::version + " starting ("), std::string::npos);
    EXPECT_NE(text.find("] $ kestrum --json ui --no-browser\n"), std::string::npos);
    EXPECT_NE(text.find("] workbench ready\n"), std::string::npos);
    EXPECT_NE(text.find("] page loaded http://127.0.0.1:"), std::string::npos);

    Window window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0u);
    windows.close(window);
    auto status = program->wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    // It ended by itself on its closed input, not killed once its grace ran
    // out (that would be "signal 9").
    text = read_file(log);
    EXPECT_NE(text.find("] workbench stopped: exit status 0\n"), std::string::npos) << text;
}

// A relative XDG_DATA_HOME (or XDG_CACHE_HOME) is no folder: the log, the
// state and the web engine's own data (its storage, HSTS list, media keys)
// all go under the home folder, and nothing under the folder the program was
// started in.
TEST_F(Program, ARelativeDataFolderIsIgnoredForTheWebEnginesDataToo)
{
    TempDir work { "kestrum-work" };
    fs::path user_home = home / "home";
    fs::create_directories(user_home);
    fs::path started_in = fs::current_path();
    fs::current_path(work.path()); // the program starts here
    auto program = std::make_unique<ProgramDriver>(KESTRUM_PROGRAM,
        std::vector<EnvChange> { { "XDG_DATA_HOME", "relxdg" }, { "XDG_CACHE_HOME", "relcache" },
            { "HOME", user_home.string() }, { "KESTRUM_RUNTIME", KESTRUM_DEMO_RUNTIME } },
        home / "stderr");
    fs::current_path(started_in);

    fs::path log = user_home / ".local/share/app.kestrum.desktop/logs/desktop.log";
    ASSERT_TRUE(wait_until([&] { return read_file(log).find("workbench rendered") != std::string::npos; }))
        << read_file(home / "stderr");
    Window window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0u);
    windows.close(window);
    ASSERT_TRUE(program->wait_for_exit(hang_limit).has_value());

    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(work.path()))
        left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    // The web engine's data went where the program's own did: its storage
    // to the data folder, its HSTS list to the cache folder.
    EXPECT_TRUE(fs::exists(user_home / ".local/share/app.kestrum.desktop/storage"));
    EXPECT_TRUE(fs::exists(user_home / ".cache/app.kestrum.desktop/hsts-storage.sqlite"));
    EXPECT_FALSE(fs::exists(user_home / ".local/share/app.kestrum.desktop/hsts-storage.sqlite"));
}

TEST_F(Program, TwoCopiesRunSideBySideEachWithItsOwnWindowAndRun)
{
    TempDir other { "kestrum-program" };
    auto first = start(home.path(), KESTRUM_DEMO_RUNTIME);
    auto second = start(other.path(), KESTRUM_DEMO_RUNTIME);

    const auto deadline = std::chrono::steady_clock::now() + hang_limit;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    EXPECT_EQ(windows.wait_for_windows(window_title, 2, left()).size(), 2u);
    for (const auto& dir : { home.path(), other.path() }) {
        fs::path log = dir / "app.kestrum.desktop/logs/desktop.log";
        wait_until([&] { return read_file(log).find("workbench ready") != std::string::npos; }, std::max(left(), 0ms));
        EXPECT_NE(read_file(log).find("] workbench ready\n"), std::string::npos) << dir;
    }
    second->send(SIGTERM);
    auto status = second->wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// From the moment its window is on screen, the program shows the splash
// page's background colour: never the black of an unpainted window, nor the
// theme's grey before the web view draws.
TEST_F(Program, ShowsThePageBackgroundFromItsFirstFrame)
{
    auto program = start(home.path() / "data", (home.path() / "no-runtime").string());
    Display* display = windows.display();
    unsigned long window = 0;
    ASSERT_TRUE(poll_until([&] {
        auto found = windows.titled(window_title);
        window = found.empty() ? 0 : found.front();
        return window != 0;
    }, hang_limit, [] { std::this_thread::sleep_for(1ms); }));

    std::vector<unsigned long> seen;
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
            // A corner of the page, away from its content.
            if (XImage* image = XGetImage(display, window, 40, 40, 1, 1, AllPlanes, ZPixmap)) {
                unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
                XDestroyImage(image);
                if (seen.empty() || seen.back() != pixel)
                    seen.push_back(pixel);
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(seen.empty()) << "the window never became viewable";
    // The background first, then at most the page's own paint over it.
    EXPECT_EQ(seen.front(), 0xf7f7f5u) << "the first colour on screen";
    EXPECT_LE(seen.size(), 2u) << "nothing between the background and the page";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0ul), 0) << "never black";
}

TEST(ProgramWithoutDisplay, StopsWithTheGtkMessage)
{
    TempDir dir { "kestrum-program" };
    ProgramDriver program(KESTRUM_PROGRAM, { { "DISPLAY", std::nullopt }, { "WAYLAND_DISPLAY", std::nullopt } },
        dir / "stderr");
    auto status = program.wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    EXPECT_NE(read_file(dir / "stderr").find("Failed to initialize gtk backend!"), std::string::npos);
}
