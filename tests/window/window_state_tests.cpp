// Fitting a remembered window onto a screen, and the zoom steps; no display.

#include "window/chrome/window_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace window;

namespace {

// Builds a remembered state that has a position. Only size and position are assigned, so the other
// fields, maximised and zoom among them, keep their defaults. Cases without a position start from
// a plain WindowState instead.
WindowState at(int x, int y, int width, int height)
{
    WindowState state;
    state.width = width;
    state.height = height;
    state.position = WindowPosition { x, y };
    return state;
}

} // namespace

TEST(FitIntoWorkArea, SizesAndPlaces)
{
    struct Case {
        const char* name;
        WindowState state;
        ScreenArea area;
        WindowState expected;
    };
    // Its position is never assigned, so these cases also check that fitting does not invent a
    // place for a window that had none.
    WindowState unplaced;
    unplaced.width = 1320;
    unplaced.height = 880;
    WindowState unplaced_fitted = unplaced;
    unplaced_fitted.width = 1280;
    unplaced_fitted.height = 720;
    // Copies unplaced and changes only the size, so the expected state has no position either.
    auto unplaced_sized = [&](int width, int height) {
        WindowState sized = unplaced;
        sized.width = width;
        sized.height = height;
        return sized;
    };

    // Areas are x, y, width, height. The expected values follow from settling the size first and
    // then pulling the window inside with that new size. For "too large, placed in the middle",
    // 1320 fits in 1366 but 880 is cut to 768; 200 + 1320 passes the right edge, so x becomes 1366
    // - 1320 = 46, and the full height leaves only y = 0. On the second monitor the right edge is
    // 1920 + 1280 = 3200, so a width cut to 1280 puts x at 1920, while y = 100 stays because 980
    // is within 1024.
    const Case cases[] = {
        { "fits as it is", at(100, 50, 1320, 880), { 0, 0, 1920, 1080 }, at(100, 50, 1320, 880) },
        { "too large for 1280x720, no place", unplaced, { 0, 0, 1280, 720 }, unplaced_fitted },
        { "too large, placed in the middle", at(200, 100, 1320, 880), { 0, 0, 1366, 768 }, at(46, 0, 1320, 768) },
        { "hanging off the bottom right", at(900, 600, 1000, 700), { 0, 0, 1280, 720 }, at(280, 20, 1000, 700) },
        { "off the top left", at(-500, -300, 1000, 700), { 0, 0, 1280, 720 }, at(0, 0, 1000, 700) },
        { "a panel at the top", at(10, 0, 1000, 700), { 0, 32, 1280, 688 }, at(10, 32, 1000, 688) },
        { "the second monitor", at(2000, 100, 1320, 880), { 1920, 0, 1280, 1024 }, at(1920, 100, 1280, 880) },
        { "never below the minimum", at(0, 0, 400, 300), { 0, 0, 1280, 720 }, at(0, 0, 960, 640) },
        // On a screen smaller than the minimum the minimum gives way.
        { "an 800x600 screen", unplaced, { 0, 0, 800, 600 }, unplaced_sized(800, 600) },
        { "a 1024x600 screen", unplaced, { 0, 0, 1024, 600 }, unplaced_sized(1024, 600) },
        { "1400x1000 at scale 2", unplaced, { 0, 0, 700, 500 }, unplaced_sized(700, 500) },
        { "a small saved size on a small screen", at(0, 0, 400, 300), { 0, 0, 800, 600 }, at(0, 0, 800, 600) },
        { "no work area known", at(5000, 5000, 1320, 880), { 0, 0, 0, 0 }, at(5000, 5000, 1320, 880) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 960 and 640 are the minimum width and height for every case.
        WindowState fitted = fit_into_work_area(c.state, c.area, 960, 640);
        EXPECT_EQ(fitted.width, c.expected.width);
        EXPECT_EQ(fitted.height, c.expected.height);
        // ASSERT rather than EXPECT, because the block below dereferences both optionals. A
        // mismatch ends the whole test, so later cases do not run.
        ASSERT_EQ(fitted.position.has_value(), c.expected.position.has_value());
        if (fitted.position) {
            EXPECT_EQ(fitted.position->x, c.expected.position->x);
            EXPECT_EQ(fitted.position->y, c.expected.position->y);
        }
    }
}

TEST(FitIntoWorkArea, KeepsMaximisedAndZoom)
{
    // Larger than the area on purpose, so the flags are checked on a call that has to change the
    // size.
    WindowState state = at(0, 0, 2000, 1500);
    state.maximized = true;
    state.zoom = 1.5;
    WindowState fitted = fit_into_work_area(state, { 0, 0, 1280, 720 }, 960, 640);
    EXPECT_TRUE(fitted.maximized);
    EXPECT_EQ(fitted.zoom, 1.5);
}

TEST(Zoom, StepsLikeABrowserWithinFiftyAndThreeHundredPercent)
{
    struct Case {
        double from;
        // Positive steps up, negative steps down, and 0 leaves the zoom where it is.
        int direction;
        double to;
    };
    // The order of clamping and stepping shows in 7.0 going down: it becomes 3.0 first and then
    // steps to 2.5, whereas stepping straight from 7.0 would stop at 3.0. The tolerance matters
    // for 0.6699999 going up: a strict search would find 0.67, a change nobody could see, instead
    // of 0.75.
    const Case cases[] = {
        { 1.0, 1, 1.1 }, { 1.1, 1, 1.25 }, { 1.25, 1, 1.5 }, { 2.5, 1, 3.0 }, { 3.0, 1, 3.0 },
        { 1.0, -1, 0.9 }, { 0.9, -1, 0.8 }, { 0.67, -1, 0.5 }, { 0.5, -1, 0.5 },
        // Between steps: to the next one in that direction.
        { 1.17, 1, 1.25 }, { 1.17, -1, 1.1 },
        // A hair off a step counts as on it.
        { 0.6699999, 1, 0.75 }, { 1.1000001, -1, 1.0 },
        // Outside the range: clamped first.
        { 7.0, 1, 3.0 }, { 7.0, -1, 2.5 }, { 0.1, -1, 0.5 }, { 0.1, 1, 0.67 },
        { 1.25, 0, 1.25 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.direction);
        EXPECT_DOUBLE_EQ(next_zoom_step(c.from, c.direction), c.to);
    }
}

// What a window manager says as a window is maximised and back, in the
// orders window managers say it: the normal size never becomes the
// maximised one, whatever comes first.
TEST(NormalGeometry, IsNeverTheMaximisedSizeWhateverTheOrder)
{
    // One flat record for all three kinds of event. A settle uses none of the other fields, and
    // only a configure passes on its position.
    struct Step {
        enum Kind { configure, state, settle } kind;
        int width = 0;
        int height = 0;
        bool unsized = false;
        std::optional<WindowPosition> at;
    };
    auto configure = [](int width, int height, bool unsized, std::optional<WindowPosition> at = std::nullopt) {
        return Step { Step::configure, width, height, unsized, at };
    };
    // The state turned (un)maximised while the window had this size.
    auto state = [](bool unsized, int width, int height) { return Step { Step::state, width, height, unsized, {} }; };
    const Step settle { Step::settle, 0, 0, false, std::nullopt };
    // Readable names for the unsized argument of the two helpers above.
    const bool max = true;
    const bool normal = false;
    // The position reported along with the large size. It must not replace the remembered one,
    // just as 1600x981 must not replace the normal size.
    const std::optional<WindowPosition> corner = WindowPosition { 0, 0 };
    const std::optional<WindowPosition> home = WindowPosition { 140, 60 };
    const std::optional<WindowPosition> moved = WindowPosition { 200, 90 };

    struct Case {
        const char* name;
        std::vector<Step> steps;
        int width;
        int height;
        std::optional<WindowPosition> at;
        // Not simply the opposite of maximised: when the window manager keeps 1600x981 after the
        // state is cleared, this is still false, and the remembered size stays 1320x880.
        bool normal_now;
    };
    // In "maximised, the size first", 1600x981 arrives looking like an ordinary resize, and the
    // state change that follows must bring back 1320x880 at home. A settle decides how far back
    // that goes: once 1100x760 at moved has settled, the same sequence returns to that and not to
    // the starting size.
    const Case cases[] = {
        { "maximised, the state first",
            { state(max, 1320, 880), configure(1600, 981, max), configure(1600, 981, max) }, 1320, 880, home, false },
        { "maximised, the size first",
            { configure(1600, 981, normal, corner), state(max, 1600, 981), configure(1600, 981, max) }, 1320, 880, home,
            false },
        { "started maximised and back, the old size once more first",
            { state(max, 1320, 880), configure(1320, 880, max), configure(1600, 981, max), settle,
                state(normal, 1600, 981), configure(1600, 981, normal, corner), configure(1320, 880, normal, home),
                configure(1320, 880, normal, home) },
            1320, 880, home, true },
        { "back, the normal size first",
            { state(max, 1320, 880), configure(1600, 981, max), settle, configure(1320, 880, max),
                state(normal, 1320, 880), configure(1320, 880, normal, moved) },
            1320, 880, moved, true },
        { "back, and the window manager keeps the large size",
            { state(max, 1320, 880), configure(1600, 981, max), state(normal, 1600, 981),
                configure(1600, 981, normal, corner) },
            1320, 880, home, false },
        { "back, then resized",
            { state(max, 1320, 880), configure(1600, 981, max), state(normal, 1600, 981),
                configure(1600, 981, normal, corner), configure(1320, 880, normal, home), configure(1100, 760, normal, home) },
            1100, 760, home, true },
        // The ordinary flow: a resize that has settled stays when maximised.
        { "resized, settled, maximised",
            { configure(1100, 760, normal, moved), settle, state(max, 1100, 760), configure(1600, 981, max) }, 1100, 760,
            moved, false },
        { "resized, settled, maximised the size first",
            { configure(1100, 760, normal, moved), settle, configure(1600, 981, normal, corner), state(max, 1600, 981) },
            1100, 760, moved, false },
        { "moved only", { configure(1320, 880, normal, moved) }, 1320, 880, moved, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, starting at the normal size and home, so no history leaks
        // between cases.
        NormalGeometry geometry(1320, 880, home);
        bool state_said = false;
        for (const auto& step : c.steps) {
            // Set before the event is applied, so the check below already covers the step that
            // first reports the state. It then stays set for the rest of the case.
            state_said |= step.kind == Step::state;
            if (step.kind == Step::configure)
                geometry.configured(step.width, step.height, step.at, step.unsized);
            else if (step.kind == Step::state)
                geometry.state_changed(step.unsized, step.width, step.height);
            else
                geometry.settled();
            // Once the state has been said, not for a moment: the window
            // may close or report right then. (Before it, a configure of
            // the large size looks like any resize.)
            if (state_said) {
                // No normal size in the table uses 1600 or 981, so either number alone shows that
                // the maximised size got through.
                EXPECT_NE(geometry.width(), 1600);
                EXPECT_NE(geometry.height(), 981);
            }
        }
        EXPECT_EQ(geometry.width(), c.width);
        EXPECT_EQ(geometry.height(), c.height);
        // Compares the optionals themselves, so a lost position fails here too.
        EXPECT_EQ(geometry.position(), c.at);
        EXPECT_EQ(geometry.normal_now(), c.normal_now);
    }
}

TEST(Zoom, ClampsAndRefusesNaN)
{
    EXPECT_EQ(clamp_zoom(0.2), 0.5);
    EXPECT_EQ(clamp_zoom(9), 3.0);
    // 1.3 is not one of the zoom steps: clamping limits the range without snapping to a step.
    EXPECT_EQ(clamp_zoom(1.3), 1.3);
    // NaN compares false with everything, so plain range comparisons would let it through; it has
    // to come out as the neutral zoom of 1.0.
    EXPECT_EQ(clamp_zoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
}
