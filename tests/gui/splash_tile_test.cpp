// The splash's tile bobs in the steps its stylesheet lists, each set on a
// timer: once the tile's entrance is over no animation runs on the page, so
// WebKit has nothing to update between two steps.

#include "harness.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace kestrum_test;
using namespace std::chrono_literals;

namespace {

// The page's clock, the tile's offset, and the animations running besides
// the page's own spinner ring.
constexpr const char* read_tile = R"JS((() => {
  const tile = document.querySelector('.app-tile');
  const running = document.getAnimations()
    .filter(a => a.playState === 'running' && a.animationName !== 'kr-spin')
    .map(a => a.animationName);
  return JSON.stringify({ now: performance.now(), translate: tile ? getComputedStyle(tile).translate : '', running });
})())JS";

} // namespace

TEST(SplashTile, BobsInItsStepsOnTimersWithNoAnimationRunning)
{
    TestApp t;
    t.open_main_window();
    ASSERT_TRUE(pump_until([&] { return t.eval("document.readyState === 'complete' && !!document.querySelector('.app-tile')") == "true"; }));

    // Its first steps up come 1.59, 2.02 and 2.38 s into the page's life.
    std::vector<std::string> offsets;
    std::vector<std::string> running_after_entrance;
    for (double now = 0; now < 3300;) {
        auto seen = nlohmann::json::parse(nlohmann::json::parse(t.eval(read_tile)).get<std::string>());
        now = seen["now"].get<double>();
        const std::string translate = seen["translate"];
        if (offsets.empty() || offsets.back() != translate)
            offsets.push_back(translate);
        // The entrance takes 0.9 s from the page's start.
        if (now > 1200)
            for (const auto& name : seen["running"])
                running_after_entrance.push_back(name);
        pump_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(running_after_entrance.empty()) << testing::PrintToString(running_after_entrance);
    // Whole pixels up, one at a time, in order (before the first step the
    // tile has no offset of its own).
    std::vector<std::string> steps;
    for (const auto& offset : offsets)
        if (offset != "none" && offset != "0px")
            steps.push_back(offset);
    std::vector<std::string> expected { "0px -1px", "0px -2px", "0px -3px" };
    ASSERT_GE(steps.size(), 3u) << testing::PrintToString(offsets);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3), expected) << testing::PrintToString(offsets);
}

// Behind other windows the page is hidden (see the occlusion tests): the
// tile takes no steps there, and takes the one due once it shows again.
TEST(SplashTile, TakesNoStepsWhileThePageIsHidden)
{
    TestApp t;
    auto& parts = window::insides(t.open_main_window());
    ASSERT_TRUE(pump_until([&] { return t.eval("document.readyState === 'complete' && !!document.querySelector('.app-tile')") == "true"; }));
    // Every change the page makes to the tile's style, counted by the page.
    t.eval(R"JS(window.tileChanges = 0;
new MutationObserver(records => { window.tileChanges += records.length; })
  .observe(document.querySelector('.app-tile'), { attributes: true, attributeFilter: ['style'] }); 0)JS");
    ASSERT_TRUE(pump_until([&] { return t.eval("window.tileChanges > 0") == "true"; })) << "the tile bobs";

    gtk_widget_set_child_visible(parts.page_area(), FALSE);
    ASSERT_TRUE(pump_until([&] { return t.eval("document.hidden") == "true"; }));
    const std::string before = t.eval("window.tileChanges");
    // Longer than the longest wait between two steps (1.2 s).
    pump_for(2500ms);
    EXPECT_EQ(t.eval("window.tileChanges"), before) << "steps taken while hidden";

    gtk_widget_set_child_visible(parts.page_area(), TRUE);
    EXPECT_TRUE(pump_until([&] { return t.eval("window.tileChanges") != before; })) << "no steps once shown again";
}
