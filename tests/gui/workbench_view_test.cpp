// The workbench's 3D view in the window: whatever the window chooses for
// WebKit (its renderer, its settings), a workbench page gets a WebGL2
// context, and the frames it draws on each animation frame reach the screen.

#include "confinement_support.h"
#include "harness.h"

#include "support/env_guard.h"
#include "support/temp_dir.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

// Clears a WebGL2 canvas over the whole page on every animation frame, red
// for one half second, blue for the next; counts the frames it drew.
constexpr const char* view_page = R"(<!doctype html><meta charset=utf-8>
<style>html, body { margin: 0; height: 100%; overflow: hidden } canvas { display: block; width: 100%; height: 100% }</style>
<body><canvas id=view></canvas><script>
const canvas = document.getElementById("view");
const gl = canvas.getContext("webgl2");
window.view = { webgl2: !!gl, frames: 0 };
function frame(now) {
  canvas.width = canvas.clientWidth;
  canvas.height = canvas.clientHeight;
  gl.viewport(0, 0, canvas.width, canvas.height);
  if (Math.floor(now / 500) % 2) gl.clearColor(0.1, 0.2, 0.9, 1); else gl.clearColor(0.9, 0.1, 0.1, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  ++window.view.frames;
  requestAnimationFrame(frame);
}
if (gl) requestAnimationFrame(frame);
</script>)";

enum class Shown { red, blue, other };

// The colour in the middle of the window, as the X server has it.
Shown middle_of(GtkWidget* window)
{
    GdkWindow* drawn = gtk_widget_get_window(window);
    auto pixel = platform::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(
        drawn, gdk_window_get_width(drawn) / 2, gdk_window_get_height(drawn) / 2, 1, 1));
    if (!pixel)
        return Shown::other;
    const guchar* p = gdk_pixbuf_get_pixels(pixel.get());
    auto near = [&](int r, int g, int b) { return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24; };
    if (near(230, 26, 26))
        return Shown::red;
    if (near(26, 51, 230))
        return Shown::blue;
    return Shown::other;
}

class WorkbenchView : public ::testing::Test {
protected:
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(workbench.port()) + path; }
    window::WindowInsides& parts() { return window::insides(*t.main_window()); }
    int frames() { return std::atoi(t.eval("window.view ? window.view.frames : -1").c_str()); }

    TempDir data;
    EnvGuard data_home { "XDG_DATA_HOME", data.path().string() };
    TempDir site;
    FixtureServer workbench { { "serve", site.path().string() } };
    TestApp t;
};

} // namespace

TEST_F(WorkbenchView, AWorkbenchPagesWebGL2FramesReachTheScreenFrameAfterFrame)
{
    std::ofstream(site.path() / "view.html") << view_page;
    t.open_main_window();
    t.main_window()->navigate(*url::parse(url("/view.html")));
    ASSERT_TRUE(pump_until([&] { return t.current_uri() == url("/view.html") && frames() > 0; }))
        << "the page drew no frame: " << t.eval("JSON.stringify(window.view)");
    EXPECT_EQ(t.eval("window.view.webgl2"), "true");

    // Both colours on the screen, each in turn: new frames keep arriving,
    // not one picture of the view.
    std::set<Shown> seen;
    int changes = 0;
    Shown last = Shown::other;
    const int before = frames();
    EXPECT_TRUE(pump_until([&] {
        Shown now = middle_of(GTK_WIDGET(parts().gtk_window));
        if (now != Shown::other && now != last) {
            seen.insert(now);
            if (last != Shown::other)
                ++changes;
            last = now;
        }
        return changes >= 3;
    })) << "colours seen: " << seen.size() << ", changes: " << changes;
    EXPECT_GT(frames(), before) << "no animation frame while the screen was read";
}
