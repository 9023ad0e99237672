// The real program with an engine that announces its workbench before the
// window has shown anything, seen on the screen: the splash first, and kept
// until a busy workbench page has painted; and a workbench that never
// answers still ends on the card, the wait starting when the window asks.

#include "engine_bed.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/program_driver.h"
#include "support/wait.h"
#include "support/window_sight.h"
#include "support/x_windows.h"

// gtest before Xlib: Xlib defines macros (None, Bool, Status) that break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

constexpr const char* window_title = "Kestrum";

std::optional<Sight> read_window(Display* display, unsigned long window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    Sight sight = sight_of(attributes.width, attributes.height,
        [&](int x, int y) { return std::uint32_t(XGetPixel(image, x, y) & 0xffffff); });
    XDestroyImage(image);
    return sight;
}

// The window's pixels with its own native child windows (the spinner's
// square, which turns every frame) left out: 0 there.
std::optional<std::vector<std::uint32_t>> pixels_around_squares(Display* display, unsigned long window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    std::vector<std::uint32_t> pixels(std::size_t(attributes.width) * attributes.height);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels[std::size_t(y) * attributes.width + x] = std::uint32_t(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);

    std::vector<Window> below { Window(window) };
    while (!below.empty()) {
        Window parent = below.back(), root = 0, up = 0, *children = nullptr;
        below.pop_back();
        unsigned int count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count))
            continue;
        for (unsigned int i = 0; i < count; ++i) {
            below.push_back(children[i]);
            XWindowAttributes child;
            int x = 0, y = 0;
            Window ignored = 0;
            if (!XGetWindowAttributes(display, children[i], &child) || child.map_state != IsViewable
                || child.width * 4 > attributes.width || !XTranslateCoordinates(display, children[i], window, 0, 0, &x, &y, &ignored))
                continue;
            for (int row = std::max(0, y); row < std::min(attributes.height, y + child.height); ++row)
                for (int col = std::max(0, x); col < std::min(attributes.width, x + child.width); ++col)
                    pixels[std::size_t(row) * attributes.width + col] = 0;
        }
        if (children)
            XFree(children);
    }
    return pixels;
}

} // namespace

TEST(ProgramWithAnEngineAnnouncingAtOnce, ShowsTheSplashFirstAndKeepsItUntilTheBusyWorkbenchPaints)
{
    EngineBed bed("at_once_engine.py");
    ProgramDriver program(KESTRUM_PROGRAM, { { "AT_ONCE_PAGE", "heavy" } }, bed.root() / "stderr");
    XWindows windows;
    unsigned long window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0ul) << read_file(bed.root() / "stderr");

    std::vector<Sight> seen;
    ASSERT_TRUE(poll_until([&] {
        auto now = read_window(windows.display(), window);
        if (now && (seen.empty() || seen.back() != *now))
            seen.push_back(*now);
        return now == Sight::workbench;
    }, hang_limit, [] { std::this_thread::sleep_for(10ms); })) << read_file(bed.log_path());

    const std::string order = sights_text(seen);
    // The window's background, perhaps, then the splash, then the workbench:
    // never a blank window once the splash has shown.
    ASSERT_GE(seen.size(), 2u) << order;
    EXPECT_EQ(seen[seen.size() - 2], Sight::splash) << order;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Sight::splash), 1) << order;
    EXPECT_LE(std::count(seen.begin(), seen.end(), Sight::nothing), 1) << order;
    EXPECT_NE(seen.front(), Sight::workbench) << order;
    LogReader log(bed.log_path());
    EXPECT_TRUE(log.has("page loaded kestrum://localhost/index.html")) << read_file(bed.log_path());
}

// The program's own wait, 20 s, counted from the window's request: the
// engine announced long before the page could have been asked for.
TEST(ProgramWithAnEngineAnnouncingAtOnce, ASilentWorkbenchEndsOnTheCard)
{
    EngineBed bed("at_once_engine.py");
    ProgramDriver program(KESTRUM_PROGRAM, { { "AT_ONCE_PAGE", "silent" } }, bed.root() / "stderr");
    LogReader log(bed.log_path());
    EXPECT_TRUE(wait_until([&] { return log.has("error: 无法连接工作台：工作台在 20 秒内没有回应。"); }))
        << read_file(bed.log_path());
}

// A page that arrives 16 bytes at a time, 3 s apart, for 30 s: longer than
// the program's wait, each piece far sooner. It is waited for to its end.
TEST(ProgramWithAnEngineAnnouncingAtOnce, AWorkbenchPageInSmallPiecesIsWaitedFor)
{
    EngineBed bed("at_once_engine.py");
    ProgramDriver program(KESTRUM_PROGRAM, { { "AT_ONCE_PAGE", "trickle" } }, bed.root() / "stderr");
    LogReader log(bed.log_path());
    EXPECT_TRUE(wait_until([&] { return log.has("workbench rendered") || log.count("error: ") > 0; }))
        << read_file(bed.log_path());
    EXPECT_TRUE(log.has("workbench rendered")) << read_file(bed.log_path());
    EXPECT_EQ(log.count("error: "), 0u) << read_file(bed.log_path());
}

// A page that stops after its first 4 KB, which read as an empty page, ends
// on the no-answer card; the card's own page loads, and the card keeps its
// reason: the log says nothing more of the stopped page.
TEST(ProgramWithAnEngineAnnouncingAtOnce, AWorkbenchPageThatStopsEndsOnTheNoAnswerCard)
{
    EngineBed bed("at_once_engine.py");
    ProgramDriver program(KESTRUM_PROGRAM, { { "AT_ONCE_PAGE", "cut" } }, bed.root() / "stderr");
    LogReader log(bed.log_path());
    const std::string no_answer = "error: 无法连接工作台：工作台在 20 秒内没有回应。";
    ASSERT_TRUE(wait_until([&] { return log.has(no_answer); })) << read_file(bed.log_path());
    EXPECT_TRUE(wait_until([&] { return log.count("page loaded kestrum://localhost/index.html") == 2; }))
        << read_file(bed.log_path());
    EXPECT_EQ(log.count("error: "), 1u) << read_file(bed.log_path());
    // The stopped page never loaded, nor was it checked.
    EXPECT_EQ(log.count("page loaded http://"), 0u) << read_file(bed.log_path());
    EXPECT_EQ(log.count("unexpected page"), 0u) << read_file(bed.log_path());
}

// A workbench page that commits at once and then keeps arriving, 20 KB every
// 15 s, without painting: a minute on, the splash's frame WebKit keeps shows
// a clock that still moves (the spinner's own square left out).
TEST(ProgramWithAnEngineAnnouncingAtOnce, TheSplashClockStillMovesAfterAMinuteOfATricklingPage)
{
    EngineBed bed("at_once_engine.py");
    ProgramDriver program(KESTRUM_PROGRAM, { { "AT_ONCE_PAGE", "flow" } }, bed.root() / "stderr");
    XWindows windows;
    unsigned long window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0ul) << read_file(bed.root() / "stderr");
    ASSERT_TRUE(wait_until([&] { return bed.events().count("flowed ") >= 4; })) << read_file(bed.log_path());

    auto first = pixels_around_squares(windows.display(), window);
    ASSERT_TRUE(first);
    EXPECT_TRUE(poll_until([&] {
        auto now = pixels_around_squares(windows.display(), window);
        return now && now->size() == first->size() && *now != *first;
    }, hang_limit, [] { std::this_thread::sleep_for(50ms); })) << "nothing but the spinner moves";
    LogReader log(bed.log_path());
    EXPECT_EQ(log.count("error: "), 0u) << read_file(bed.log_path());
}
