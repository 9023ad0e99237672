// The real program on a desktop of its own (Xvfb with a window manager): it
// comes back as it was left, fits small screens, answers the usual keys and
// lets a page with unsaved work ask before the window closes.

#include "desktop_session.h"

#include "support/event_file.h"
#include "support/files.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>

#include <cmath>
#include <sstream>
#include <thread>

using namespace conventions_test;
using test_support::read_file;
using test_support::hang_limit;
using test_support::wait_until;
using test_support::write_file;

namespace {

class ProgramWindow : public ::testing::Test {
protected:
    // Must come before any start, since it creates the desktop that the other helpers dereference.
    // The engine's bytes are written to bin/kestrum under the temporary root with mode 0755,
    // because a plain copy of the content would not carry the execute bit.
    void open_desktop(int width, int height, bool window_manager = true)
    {
        desktop = std::make_unique<DesktopSession>(width, height, window_manager);
        fs::create_directories(root.path() / "state");
        write_file(root.path() / "bin" / "kestrum", read_file(CONVENTIONS_ENGINE), fs::perms(0755));
    }
    // Takes the environment by value so that it can append the engine's state directory to the
    // caller's pairs. That directory is where events() later looks for the engine's reports.
    void start(std::vector<std::pair<std::string, std::string>> extra = {})
    {
        extra.emplace_back("CONVENTIONS_STATE", (root.path() / "state").string());
        desktop->start_program(root.path(), extra);
    }
    // Both paths lie under the test's own root, so state and log outlive a run of the program but
    // not the test.
    fs::path state_file() const { return root.path() / "data/app.kestrum.desktop/window-state.ini"; }
    fs::path log_file() const { return root.path() / "data/app.kestrum.desktop/logs/desktop.log"; }

    // The log's messages that begin with `prefix`.
    std::size_t count(const std::string& prefix) const
    {
        std::size_t n = 0;
        // rfind with position 0 can match at the very start only, so it is a prefix test that does
        // not search the rest of the message. The comparison adds 1 or 0. The whole log is read
        // anew at each call, which makes this usable inside wait_until.
        for (const auto& message : test_support::shell_log_messages(log_file()))
            n += message.rfind(prefix, 0) == 0;
        return n;
    }
    // Lines saying why the saved state was not used.
    std::size_t read_notes() const
    {
        // A message can begin with one of these prefixes at most, so the sum counts each note
        // once. It covers every run in the log: after a first start without a state and a second
        // that reads it, the total stays 1.
        return count("window state: none saved") + count("window state: corrupt (") + count("window state: unreadable (");
    }
    // What the engine reported, each line that begins with `prefix` without it.
    std::vector<std::string> events(const std::string& prefix) const
    {
        return test_support::EventFile(root.path() / "state/events").after(prefix);
    }
    // A value of the state file, or "" when it has none.
    std::string saved(const std::string& key) const
    {
        // The file is read afresh on each call, so a polling caller sees the program's latest
        // write. Adding "=" to the key keeps a longer key with the same beginning from matching.
        // Section headers are skipped over, the first match wins, and an empty value looks the
        // same as a missing key.
        std::istringstream lines(read_file(state_file()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return "";
    }
    // -1 stands for no zoom saved yet and lies far from every zoom the tests wait for, so a poll
    // simply goes on. Text that is no number makes std::stod throw.
    double saved_zoom() const
    {
        std::string text = saved("zoom");
        return text.empty() ? -1 : std::stod(text);
    }
    // Compares with a tolerance because the value has gone through text and floating point; 0.001
    // is far below the smallest step tested, 0.1.
    bool zoom_becomes(double zoom) const
    {
        return wait_until([&] { return std::abs(saved_zoom() - zoom) < 0.001; });
    }
    // The program with the workbench shown; its window.
    unsigned long start_on_workbench(std::vector<std::pair<std::string, std::string>> extra = {})
    {
        // Counted before the start because the log still holds lines of earlier runs. On a second
        // start this is 1, and the wait below needs a 2nd line, so the old one cannot pass for the
        // new.
        auto rendered = count("workbench rendered");
        start(std::move(extra));
        unsigned long window = desktop->main_window();
        // EXPECT rather than ASSERT, as a function that returns a value cannot use the fatal form.
        // The caller therefore gets 0 on failure and has to assert on it.
        EXPECT_NE(window, 0u) << read_file(root.path() / "program-output");
        EXPECT_TRUE(wait_until([&] { return count("workbench rendered") > rendered; })) << read_file(log_file());
        return window;
    }
    // The ASSERT here leaves this helper and not the test that called it. The exit must be normal
    // with status 0; WIFEXITED is tested first because WEXITSTATUS means something only after a
    // normal exit.
    void close_and_wait(unsigned long window)
    {
        desktop->press_close_button(window);
        auto status = desktop->wait_for_exit(hang_limit);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }

    // Declared before the desktop, so it is destroyed after it: the session is torn down while the
    // directory it works in still exists.
    test_support::TempDir root { "kestrum-conventions" };
    // Null until open_desktop has run.
    std::unique_ptr<DesktopSession> desktop;
};

} // namespace

TEST_F(ProgramWindow, ComesBackWhereAndAsLargeAsItWasLeft)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    unsigned long window = start_on_workbench();
    ASSERT_NE(window, 0u);
    Rect first = desktop->client_rect(window);
    EXPECT_EQ(first.width, 1320);
    EXPECT_EQ(first.height, 880);
    // A start without a state file leaves exactly one note; the last check of this test relies on
    // that number.
    EXPECT_EQ(count("window state: none saved, using defaults"), 1u);

    std::string id = std::to_string(window);
    ASSERT_TRUE(desktop->xdotool({ "windowsize", id, "1100", "760" }));
    ASSERT_TRUE(desktop->xdotool({ "windowmove", id, "170", "90" }));
    // The program writes its state some time after the window changes, so the test waits for the
    // file and not just for the window.
    ASSERT_TRUE(wait_until([&] { return saved("width") == "1100" && saved("height") == "760"; }))
        << read_file(state_file());
    Rect left = desktop->client_rect(window);
    ASSERT_TRUE(wait_until([&] { return saved("x") != "" && saved("x") != "0"; })) << read_file(state_file());
    close_and_wait(window);
    // The engine reports one eof for this run, which shows that it was told of the end as well.
    EXPECT_EQ(events("eof ").size(), 1u);

    window = start_on_workbench();
    ASSERT_NE(window, 0u);
    Rect back = desktop->client_rect(window);
    // Compared with the geometry measured before closing, not with the 1100 × 760 at 170,90 that
    // was asked for, so an offset added by the window manager's frame does not matter.
    EXPECT_EQ(back.width, left.width);
    EXPECT_EQ(back.height, left.height);
    EXPECT_EQ(back.x, left.x);
    EXPECT_EQ(back.y, left.y);
    // The state was read: no second note.
    EXPECT_EQ(read_notes(), 1u) << read_file(log_file());
}

TEST_F(ProgramWindow, ComesBackMaximisedAndKeepsItsNormalSize)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    unsigned long window = start_on_workbench();
    ASSERT_NE(window, 0u);
    desktop->set_maximized(window, true);
    // Two waits, because they prove different things: first that the window is maximised, then
    // that this has reached the file the next start reads.
    ASSERT_TRUE(wait_until([&] { return desktop->maximized(window); }));
    ASSERT_TRUE(wait_until([&] { return saved("maximized") == "true"; })) << read_file(state_file());
    close_and_wait(window);

    window = start_on_workbench();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(wait_until([&] { return desktop->maximized(window); }));
    Rect area = desktop->work_area();
    // The frame is measured, not the client area, since the window manager's decorations count
    // towards the width of the work area.
    EXPECT_EQ(desktop->frame_rect(window).width, area.width);

    // Unmaximised, it has the size it had before it was maximised.
    desktop->set_maximized(window, false);
    EXPECT_TRUE(wait_until([&] { return !desktop->maximized(window) && desktop->client_rect(window).width == 1320; }));
    EXPECT_EQ(desktop->client_rect(window).height, 880);
    EXPECT_TRUE(wait_until([&] { return saved("maximized") == "false"; }));
    // The saved width is the normal one, although the window was as wide as the work area in
    // between.
    EXPECT_EQ(saved("width"), "1320");
}

TEST_F(ProgramWindow, AFullScreenOfTheWorkbenchEndsWithEscAndIsNotRemembered)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    unsigned long window = start_on_workbench({ { "CONVENTIONS_FULLSCREEN", "1" } });
    ASSERT_NE(window, 0u);
    std::string id = std::to_string(window);
    ASSERT_TRUE(desktop->xdotool({ "windowsize", id, "1100", "760" }));
    // The size has to be in the file before full screen begins, as it is the size expected back
    // afterwards.
    ASSERT_TRUE(wait_until([&] { return saved("width") == "1100" && saved("height") == "760"; }))
        << read_file(state_file());
    // The coordinates are relative to the window, and 500,400 lies inside it both at 1100 × 760
    // and at full screen, so the same click serves twice.
    auto click = [&] { return desktop->xdotool({ "mousemove", "--window", id, "500", "400", "click", "1" }); };
    // Full screen means the client area covers the whole 1600 × 1000 desktop, which a maximised
    // window with a title bar would not do.
    auto full_screen = [&] { return desktop->client_rect(window).width == 1600 && desktop->client_rect(window).height == 1000; };

    ASSERT_TRUE(click());
    // The page reports each change, so the count runs 1 after the click, 2 after Escape and 3
    // after the second click. Waiting for each number keeps the next input from arriving during a
    // transition.
    EXPECT_TRUE(wait_until([&] { return events("fullscreen ").size() == 1; })) << read_file(log_file());
    EXPECT_TRUE(wait_until(full_screen));
    EXPECT_EQ(count("permission granted: fullscreen http://127.0.0.1:"), 1u) << read_file(log_file());
    ASSERT_TRUE(desktop->keys(window, { "Escape" }));
    EXPECT_TRUE(wait_until([&] { return events("fullscreen ").size() == 2; }));
    EXPECT_TRUE(wait_until([&] { return desktop->client_rect(window).width == 1100; }));
    EXPECT_EQ(desktop->client_rect(window).height, 760);

    // Closed while full screen, it comes back at the size it had before.
    ASSERT_TRUE(click());
    EXPECT_TRUE(wait_until([&] { return events("fullscreen ").size() == 3; }));
    EXPECT_TRUE(wait_until(full_screen));
    close_and_wait(window);
    EXPECT_EQ(events("fullscreen "), (std::vector<std::string> { "on", "off", "on" }));
    // Were the full-screen size stored, this would read 1600.
    EXPECT_EQ(saved("width"), "1100") << read_file(state_file());
    EXPECT_EQ(saved("height"), "760");
    EXPECT_EQ(saved("maximized"), "false");

    window = start_on_workbench();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(desktop->client_rect(window).width, 1100);
    EXPECT_EQ(desktop->client_rect(window).height, 760);
}

TEST_F(ProgramWindow, ABrokenStateFileMeansDefaultsAndOneLine)
{
    // One way to spoil the file: `spoil` is given the path of the state file, and `note` is the
    // prefix of the single log line expected for it.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        const char* note;
    };
    const Case cases[] = {
        { "not a key file", [](const fs::path& file) { write_file(file, "\x01\x02 garbage\n[window\nwidth=\n"); },
            "window state: corrupt (" },
        { "a width that is no number", [](const fs::path& file) { write_file(file, "[window]\nwidth=wide\nheight=880\n"); },
            "window state: corrupt (" },
        { "a directory in its place", [](const fs::path& file) { fs::create_directories(file); },
            "window state: unreadable (" },
    };
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // remove_all also clears a directory left in the file's place, and the error_code overload
        // keeps a failure from throwing.
        fs::remove_all(state_file(), ignored);
        // With the log gone, each case counts from zero and can expect exactly one note, whatever
        // the cases before it wrote.
        fs::remove(log_file(), ignored);
        c.spoil(state_file());

        unsigned long window = start_on_workbench();
        ASSERT_NE(window, 0u);
        Rect opened = desktop->client_rect(window);
        EXPECT_EQ(opened.width, 1320);
        EXPECT_EQ(opened.height, 880);
        EXPECT_EQ(count(c.note), 1u) << read_file(log_file());
        EXPECT_EQ(read_notes(), 1u);
        close_and_wait(window);
        // The two outcomes at close: a spoiled file is replaced by a good one, while a directory
        // stays where it is, so saving fails and is logged once.
        if (fs::is_regular_file(state_file()))
            EXPECT_EQ(saved("width"), "1320"); // written anew at close
        else
            EXPECT_EQ(count("window state: not saved ("), 1u);
    }
}

// Screens smaller than the window, at scale 1 and 2, with a window manager
// and without one, which would not keep an oversized window on the screen.
// Sizes are the screen's device pixels; at scale 2 the window's logical
// pixels count twice.
struct ScreenRow {
    // Becomes part of the test's name, so it must be unique among the rows and made of letters and
    // digits.
    const char* name;
    int width;
    int height;
    // Passed to the program as GDK_SCALE when it is not 1.
    int scale;
    bool window_manager;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const ScreenRow& row, std::ostream* out) { *out << row.name; }

// Adds a parameter to the fixture. The TEST_F tests of ProgramWindow are not run again for it.
class SmallScreen : public ProgramWindow, public ::testing::WithParamInterface<ScreenRow> { };

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreen,
    ::testing::Values(ScreenRow { "Hd", 1280, 720, 1, true }, ScreenRow { "HdWithoutWindowManager", 1280, 720, 1, false },
        ScreenRow { "Svga", 800, 600, 1, true }, ScreenRow { "SvgaWithoutWindowManager", 800, 600, 1, false },
        ScreenRow { "Netbook", 1024, 600, 1, true }, ScreenRow { "ScaleTwo", 1400, 1000, 2, true },
        ScreenRow { "ScaleTwoWithoutWindowManager", 1400, 1000, 2, false }),
    [](const ::testing::TestParamInfo<ScreenRow>& row) { return std::string(row.param.name); });

TEST_P(SmallScreen, TheWindowFitsIntoTheWorkArea)
{
    const ScreenRow& row = GetParam();
    open_desktop(row.width, row.height, row.window_manager);
    ASSERT_TRUE(desktop->ready());
    // Taken once, before the program starts, and used as the fixed bound for both starts below.
    Rect area = desktop->work_area();
    std::vector<std::pair<std::string, std::string>> scale;
    if (row.scale != 1)
        scale.emplace_back("GDK_SCALE", std::to_string(row.scale));
    // Used in failure messages, where it is evaluated only when the check has failed and so shows
    // the frame as it was at that time.
    auto frame_text = [&](unsigned long window) {
        Rect frame = desktop->frame_rect(window);
        return std::to_string(frame.x) + "," + std::to_string(frame.y) + " " + std::to_string(frame.width) + "x"
            + std::to_string(frame.height) + " in " + std::to_string(area.width) + "x" + std::to_string(area.height);
    };

    // First start: 1320 × 880 does not fit.
    unsigned long window = start_on_workbench(scale);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(wait_until([&] { return area.contains(desktop->frame_rect(window)); })) << frame_text(window);
    close_and_wait(window);

    // A state saved on a larger screen, far to the bottom right.
    write_file(state_file(), "[window]\nwidth=1500\nheight=950\nx=900\ny=600\nmaximized=false\nzoom=1\n");
    window = start_on_workbench(scale);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(wait_until([&] { return area.contains(desktop->frame_rect(window)); })) << frame_text(window);
    // The minimum of 960 × 640 holds wherever the screen has room for it.
    Rect client = desktop->client_rect(window);
    // The margin over 960 × 640 leaves room for a frame. An 800 or 1024 wide screen fails the
    // width test, and so does 1400 at scale 2, which would need 2200; there the fit alone counts.
    if (area.width >= 1100 * row.scale && area.height >= 700 * row.scale) {
        EXPECT_GE(client.width, 960 * row.scale);
        EXPECT_GE(client.height, 640 * row.scale);
    }
}

TEST_F(ProgramWindow, ZoomKeysStepWithinBoundsAndSurviveARestart)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    unsigned long window = start_on_workbench();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_until([&] { return events("loaded inner=").size() == 1; }));
    // The first load happens at zoom 1, so this is the width in CSS pixels that the zoomed one is
    // measured against.
    int plain_width = std::stoi(events("loaded inner=").front());

    struct Step {
        std::vector<std::string> keys;
        double zoom;
    };
    // The steps build on each other: each row starts from the zoom the row before it left. Two
    // steps up give 1.1 and 1.25, one down gives 1.1 again. The rows of fourteen presses end at
    // the bounds, 3.0 and 0.5, and the last row resets to 1.0 before a single step, which leaves
    // 1.1 for the wheel.
    const Step steps[] = {
        { { "ctrl+equal" }, 1.1 },
        { { "ctrl+equal" }, 1.25 },
        { { "ctrl+minus" }, 1.1 },
        { { "ctrl+0" }, 1.0 },
        { { "ctrl+plus" }, 1.1 },
        { { "ctrl+KP_Add" }, 1.25 },
        { { "ctrl+KP_Subtract" }, 1.1 },
        { std::vector<std::string>(14, "ctrl+equal"), 3.0 },
        { std::vector<std::string>(14, "ctrl+minus"), 0.5 },
        { { "ctrl+0", "ctrl+equal" }, 1.1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys.front() + " × " + std::to_string(step.keys.size()));
        ASSERT_TRUE(desktop->keys(window, step.keys));
        EXPECT_TRUE(zoom_becomes(step.zoom)) << saved_zoom();
    }
    // Ctrl + the scroll wheel, one notch up.
    ASSERT_TRUE(desktop->xdotool({ "keydown", "ctrl", "click", "4", "keyup", "ctrl" }));
    EXPECT_TRUE(zoom_becomes(1.25)) << saved_zoom();
    ASSERT_TRUE(desktop->xdotool({ "keydown", "ctrl", "click", "5", "keyup", "ctrl" }));
    // Back at 1.1, the value the restart below has to restore.
    EXPECT_TRUE(zoom_becomes(1.1)) << saved_zoom();
    close_and_wait(window);

    window = start_on_workbench();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_until([&] { return events("loaded inner=").size() == 2; }));
    // The events of both runs are in one file, so the newest load is the last entry.
    int zoomed_width = std::stoi(events("loaded inner=").back());
    // The page is laid out 1.1 times larger: fewer CSS pixels across.
    EXPECT_NEAR(zoomed_width, plain_width / 1.1, 2.0);
    EXPECT_NEAR(saved_zoom(), 1.1, 0.001);
}

TEST_F(ProgramWindow, ReloadKeysReloadTheWorkbench)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    unsigned long window = start_on_workbench();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(count("page loaded http://127.0.0.1:"), 1u);
    ASSERT_TRUE(desktop->keys(window, { "F5" }));
    // Waiting for the second load before the next key keeps the two reloads apart, so each key has
    // to bring its own.
    EXPECT_TRUE(wait_until([&] { return count("page loaded http://127.0.0.1:") == 2; }));
    ASSERT_TRUE(desktop->keys(window, { "ctrl+r" }));
    EXPECT_TRUE(wait_until([&] { return count("page loaded http://127.0.0.1:") == 3; }));
    EXPECT_TRUE(wait_until([&] { return count("workbench rendered") == 3; }));
    EXPECT_EQ(events("start ").size(), 1u); // the engine itself is not restarted
}

TEST_F(ProgramWindow, ReloadKeysDoNothingOnTheSplashPage)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    // Uses start and not start_on_workbench, which would wait for a workbench that this engine
    // setting keeps from appearing.
    start({ { "CONVENTIONS_ENGINE", "hang" } });
    unsigned long window = desktop->main_window();
    ASSERT_NE(window, 0u);
    // The log is open, the window stays on the splash page.
    ASSERT_TRUE(wait_until([&] { return count("$ kestrum --json ui --no-browser") == 1; }));
    // The splash page's own load is logged when it ends after the log opened;
    // either way it is over before the keys come.
    wait_until([&] { return count("page loaded ") > 0; });
    std::this_thread::sleep_for(1s);
    // The baselines are taken after the pause, so the splash page's own load is already in them
    // and any increase comes from the keys.
    auto loads = count("page loaded ");
    auto connects = count("splash connected");

    ASSERT_TRUE(desktop->keys(window, { "F5", "ctrl+r" }));
    // A key that does act, so the ones before it have surely been handled.
    ASSERT_TRUE(desktop->keys(window, { "ctrl+equal" }));
    // The zoom key was sent last, so its effect in the state file marks the point by which the
    // reload keys have been dealt with.
    ASSERT_TRUE(zoom_becomes(1.1));
    // Gives a reload, if one had been started, time to show up in the log before the counts are
    // compared.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count("page loaded "), loads) << read_file(log_file());
    EXPECT_EQ(count("splash connected"), connects);
}

TEST_F(ProgramWindow, ClosingAsksAPageWithUnsavedWork)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    unsigned long window = start_on_workbench({ { "CONVENTIONS_GUARD_UNLOAD", "1" } });
    ASSERT_NE(window, 0u);
    // The user has worked in the page: WebKit asks only then.
    Rect client = desktop->client_rect(window);
    // Without --window the pointer moves in screen coordinates, so the client area's origin is
    // added to reach a point inside the page.
    ASSERT_TRUE(desktop->xdotool({ "mousemove", std::to_string(client.x + 200), std::to_string(client.y + 100), "click", "1" }));
    ASSERT_TRUE(desktop->xdotool({ "type", "--delay", "30", "abc" }));

    // One way to ask for closing. The closure returns void, as ASSERT_TRUE requires, and a failure
    // in it ends the closure but not the test.
    struct Attempt {
        const char* how;
        std::function<void()> close;
    };
    const Attempt attempts[] = {
        { "Ctrl+Q", [&] { ASSERT_TRUE(desktop->keys(window, { "ctrl+q" })); } },
        { "Ctrl+W", [&] { ASSERT_TRUE(desktop->keys(window, { "ctrl+w" })); } },
        { "the close button", [&] { desktop->press_close_button(window); } },
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.how);
        attempt.close();
        unsigned long question = desktop->dialog_of(window, hang_limit);
        ASSERT_NE(question, 0u) << "no question";
        // "留下": the window and the engine stay.
        ASSERT_TRUE(desktop->keys(question, { "Escape" }));
        // A timeout of 0 makes this a single look, leaving the repetition to wait_until.
        EXPECT_TRUE(wait_until([&] { return desktop->dialog_of(window, 0ms) == 0; }));
        // A close that went ahead despite the answer would take a moment to show. The pause lets
        // it happen, so the checks below do not pass merely by being early.
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(desktop->program_running());
        EXPECT_NE(desktop->main_window(0ms), 0u);
        EXPECT_TRUE(events("eof ").empty());
    }

    // "离开": both end.
    ASSERT_TRUE(desktop->keys(window, { "ctrl+q" }));
    unsigned long question = desktop->dialog_of(window, hang_limit);
    ASSERT_NE(question, 0u);
    // Alt+L is the shortcut that chooses to leave. The exit is checked here by hand because
    // close_and_wait would press the close button again.
    ASSERT_TRUE(desktop->keys(question, { "alt+l" }));
    auto status = desktop->wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(events("eof ").size(), 1u);
}

TEST_F(ProgramWindow, TerminationSignalsCloseWithoutAsking)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    // Each signal gets a program of its own, as the one before has ended.
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(strsignal(signal));
        unsigned long window = start_on_workbench({ { "CONVENTIONS_GUARD_UNLOAD", "1" } });
        ASSERT_NE(window, 0u);
        Rect client = desktop->client_rect(window);
        // The same click and typing that make the page ask in the test above, so an exit without a
        // question is due to the signal and not to an untouched page.
        ASSERT_TRUE(desktop->xdotool({ "mousemove", std::to_string(client.x + 200), std::to_string(client.y + 100), "click", "1" }));
        ASSERT_TRUE(desktop->xdotool({ "type", "--delay", "30", "abc" }));
        auto eofs = events("eof ").size();
        desktop->signal_program(signal);
        auto status = desktop->wait_for_exit(hang_limit);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        // Death by the signal's default action would make WIFEXITED false, so this also shows that
        // the program caught the signal and shut down in order.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        // The event file collects all three runs, hence the comparison with the count before the
        // signal: 0 to 1, 1 to 2, 2 to 3.
        EXPECT_TRUE(wait_until([&] { return events("eof ").size() == eofs + 1; }));
    }
}

TEST_F(ProgramWindow, ClosingAPageWithoutAHandlerEndsAtOnce)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    for (const char* key : { "ctrl+q", "ctrl+w" }) {
        SCOPED_TRACE(key);
        // CONVENTIONS_GUARD_UNLOAD is not set here, so the page has no objection to raise.
        unsigned long window = start_on_workbench();
        ASSERT_NE(window, 0u);
        auto eofs = events("eof ").size();
        ASSERT_TRUE(desktop->keys(window, { key }));
        auto status = desktop->wait_for_exit(test_support::hang_limit);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        // The page let it go: the window did not wait out the page's time to answer.
        EXPECT_EQ(test_support::read_file(log_file()).find("close: the page did not answer"), std::string::npos);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_EQ(desktop->dialog_of(window, 0ms), 0u);
        EXPECT_TRUE(wait_until([&] { return events("eof ").size() == eofs + 1; }));
    }
}

TEST_F(ProgramWindow, CtrlPOpensThePrintDialog)
{
    open_desktop(1600, 1000);
    ASSERT_TRUE(desktop->ready());
    unsigned long window = start_on_workbench();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(desktop->keys(window, { "ctrl+p" }));
    // The print dialog is found as a dialog belonging to the main window, in the same way as the
    // question on closing.
    unsigned long dialog = desktop->dialog_of(window, hang_limit);
    ASSERT_NE(dialog, 0u) << "no print dialog";
    ASSERT_TRUE(desktop->keys(dialog, { "Escape" }));
    // Cancelling must close the dialog alone; the next line checks that the program did not go
    // with it.
    EXPECT_TRUE(wait_until([&] { return desktop->dialog_of(window, 0ms) == 0; }));
    EXPECT_TRUE(desktop->program_running());
}
