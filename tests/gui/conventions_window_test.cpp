// The main window in this process: the find bar over a page, the answers to
// permission requests, and the splash page's Chinese texts on a machine
// whose only fonts are DejaVu and one CJK family.

#include "harness.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/xdotool.h"

#include "window/window_insides.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <gdk/gdkx.h>

#include <fstream>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::read_file;
using test_support::TempDir;

namespace {

// Types `keys` into the window (xdotool key syntax), focused first. There is
// no window manager here; the main loop runs while xdotool works, so the
// window takes the keys as they come.
bool keys(window::Window& window, const std::vector<std::string>& keys)
{
    const unsigned long id = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window::insides(window).gtk_window)));
    const test_support::Xdotool xdotool({}, [] { pump_for(5ms); });
    bool ok = xdotool.keys(id, keys, { .window_manager = false, .delay = 40ms });
    pump_for(100ms);
    return ok;
}

GtkWidget* find_widget(GtkWidget* widget, const char* name)
{
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0)
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    // Walked in place: no list of children to own and free.
    struct Search {
        const char* name;
        GtkWidget* found = nullptr;
    } search { name };
    gtk_container_foreach(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
        auto* looking = static_cast<Search*>(data);
        if (!looking->found)
            looking->found = find_widget(child, looking->name);
    }, &search);
    return search.found;
}

class ConventionWindow : public ::testing::Test {
protected:
    ConventionWindow()
        : data_home("XDG_DATA_HOME", data.path().string())
    {
    }
    void open_log()
    {
        kestrum_desktop::EngineLaunch launch;
        launch.log_path = logs.path() / "desktop.log";
        t.shell().launch.replace(launch);
    }
    void go(const std::string& address)
    {
        t.eval("location.href = " + js_string(address) + "; 0");
        ASSERT_TRUE(t.wait_for_load());
    }
    // A page answer that arrives later: `start` stores it in window.answer.
    std::string answer(const std::string& start)
    {
        t.eval("window.answer = ''; " + start + "; 0");
        std::string got;
        pump_until([&] {
            got = t.eval("window.answer");
            return got != "\"\"";
        });
        return got;
    }

    TempDir data;
    EnvGuard data_home;
    TempDir site;
    TempDir logs;
    LocalWebServer server { site.path() };
    TestApp t;
};

} // namespace

TEST_F(ConventionWindow, TheFindBarFindsCountsStepsAndCloses)
{
    std::ofstream(site.path() / "find.html") << "<!doctype html><meta charset=utf-8><body>"
                                             << "<p id=first>apple</p><p id=second>banana and apple</p>"
                                             << "<p id=third>Apple pie</p><p>pear</p></body>";
    auto& window = t.open_main_window();
    go(server.url("/find.html"));

    // No bar until it is asked for: an idle one would still cost its fonts.
    EXPECT_EQ(find_widget(GTK_WIDGET(window::insides(window).gtk_window), "find-bar"), nullptr);

    ASSERT_TRUE(keys(window, { "ctrl+f" }));
    auto* bar = find_widget(GTK_WIDGET(window::insides(window).gtk_window), "find-bar");
    auto* entry = find_widget(GTK_WIDGET(window::insides(window).gtk_window), "find-entry");
    auto* count = find_widget(GTK_WIDGET(window::insides(window).gtk_window), "find-count");
    ASSERT_TRUE(bar && entry && count);
    ASSERT_TRUE(pump_until([&] { return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)) && gtk_widget_has_focus(entry); }));
    ASSERT_TRUE(keys(window, { "a", "p", "p", "l", "e" }));
    auto count_text = [&] { return std::string(gtk_label_get_text(GTK_LABEL(count))); };
    EXPECT_TRUE(pump_until([&] { return count_text() == "3 个匹配"; })) << count_text();

    // The current match is the page's selection; each step moves it.
    std::string shown;
    auto moves_to = [&](const std::string& match) {
        pump_until([&] {
            std::string id = t.eval("(getSelection().toString().toLowerCase() == 'apple' && getSelection().anchorNode.parentElement.id) || ''");
            bool moved = id != "\"\"" && id != shown;
            if (moved)
                shown = id;
            return moved;
        });
        return shown == "\"" + match + "\"";
    };
    EXPECT_TRUE(moves_to("first")) << shown;
    struct Step {
        const char* key;
        const char* match;
    };
    for (const Step& step : { Step { "Return", "second" }, Step { "Return", "third" }, Step { "Return", "first" },
             Step { "shift+Return", "third" }, Step { "shift+Return", "second" } }) {
        SCOPED_TRACE(step.key);
        ASSERT_TRUE(keys(window, { step.key }));
        EXPECT_TRUE(moves_to(step.match)) << shown;
    }

    ASSERT_TRUE(keys(window, { "ctrl+a", "k", "i", "w", "i" }));
    EXPECT_TRUE(pump_until([&] { return count_text() == "无匹配"; })) << count_text();

    ASSERT_TRUE(keys(window, { "Escape" }));
    EXPECT_TRUE(pump_until([&] { return !gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)); }));
    EXPECT_EQ(count_text(), "");
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(window::insides(window).web_view)));

    // Asked for again: the same bar, text selected.
    ASSERT_TRUE(keys(window, { "ctrl+f" }));
    EXPECT_TRUE(pump_until([&] { return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)) && gtk_widget_has_focus(entry); }));
    EXPECT_EQ(find_widget(GTK_WIDGET(window::insides(window).gtk_window), "find-bar"), bar);
}

TEST_F(ConventionWindow, NotificationsForTheWorkbenchOnlyEverythingElseDenied)
{
    std::ofstream(site.path() / "ask.html") << "<!doctype html><meta charset=utf-8><body>asks</body>";
    t.open_main_window();
    open_log();

    // On the splash page: denied.
    EXPECT_EQ(answer("Notification.requestPermission().then(p => window.answer = p)"), "\"denied\"");

    go(server.url("/ask.html"));
    EXPECT_EQ(answer("Notification.requestPermission().then(p => window.answer = p)"), "\"granted\"");
    EXPECT_EQ(t.eval("Notification.permission"), "\"granted\"");
    EXPECT_EQ(answer("navigator.geolocation.getCurrentPosition(() => window.answer = 'position', "
                     "e => window.answer = 'error ' + e.code)"),
        "\"error 1\""); // PERMISSION_DENIED

    std::string page = "http://127.0.0.1:" + std::to_string(server.port()) + "/ask.html";
    std::string splash = t.app().asset_url("index.html");
    // The log's writer puts the lines in the file after the page has its answers.
    std::string log;
    EXPECT_TRUE(pump_until([&] {
        log = read_file(logs.path() / "desktop.log");
        return log.find("] permission denied: geolocation " + page + "\n") != std::string::npos;
    })) << log;
    EXPECT_NE(log.find("] permission denied: notifications " + splash + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] permission granted: notifications " + page + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] permission denied: geolocation " + page + "\n"), std::string::npos) << log;
}

namespace {

// The fonts of the machine, cut down to the folders that hold `families`.
std::string fonts_conf(const std::vector<std::string>& families, const std::filesystem::path& cache)
{
    std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    for (const auto& family : families) {
        std::string command = "fc-match -f '%{file}' '" + family + "'";
        std::string file;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe))
                file += buffer;
            pclose(pipe);
        }
        conf += "  <dir>" + std::filesystem::path(file).parent_path().string() + "</dir>\n";
    }
    conf += "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n";
    conf += "  <cachedir>/var/cache/fontconfig</cachedir>\n  <cachedir>" + cache.string() + "</cachedir>\n</fontconfig>\n";
    return conf;
}

// Draws each distinct Chinese character of the error card in the font its
// element uses and returns how many characters there were and how many
// distinct pictures they gave: a missing glyph draws the same box for every
// character.
constexpr const char* glyph_census = R"JS(
(() => {
  const card = document.getElementById('error-view');
  const canvas = document.createElement('canvas');
  canvas.width = 64; canvas.height = 64;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  const pictures = new Map();
  const walker = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
  for (let node; (node = walker.nextNode());) {
    const style = getComputedStyle(node.parentElement);
    for (const ch of node.data) {
      if (!/[\u3000-\u9fff\uff00-\uffef]/.test(ch) || pictures.has(ch)) continue;
      ctx.clearRect(0, 0, 64, 64);
      ctx.font = style.fontWeight + ' 40px ' + style.fontFamily;
      ctx.textBaseline = 'top';
      ctx.fillText(ch, 4, 4);
      const data = ctx.getImageData(0, 0, 64, 64).data;
      let hash = 0;
      for (let i = 3; i < data.length; i += 4) hash = (hash * 31 + data[i]) >>> 0;
      pictures.set(ch, hash);
    }
  }
  return { characters: pictures.size, pictures: new Set(pictures.values()).size };
})()
)JS";

class ErrorCardFonts : public ::testing::TestWithParam<bool> { };

} // namespace

// With DejaVu alone every character is the same missing-glyph box; that
// the census tells them apart there would make the other case worthless.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutCjkFont, ErrorCardFonts, ::testing::Values(false, true));

TEST_P(ErrorCardFonts, ChineseTextsAreGlyphsNotBoxes)
{
    bool cjk = GetParam();
    TempDir data;
    EnvGuard data_home("XDG_DATA_HOME", data.path().string());
    TempDir config;
    std::vector<std::string> families = { "DejaVu Sans" };
    if (cjk)
        families.push_back("Noto Sans CJK SC");
    std::ofstream(config.path() / "fonts.conf") << fonts_conf(families, config.path() / "cache");
    // Before the web process starts: it reads its fonts with this. The
    // page sandbox would hide the file in its temporary folder, and the page
    // would fall back to the machine's fonts.
    EnvGuard fonts("FONTCONFIG_FILE", (config.path() / "fonts.conf").string());

    TestApp t(PageSandboxUse::Never);
    t.open_main_window();
    t.eval("window.krSplash.apply({ kind: 'error', text: '无法启动本地引擎：找不到内置运行环境', detail: '' }); 0");
    auto census = nlohmann::json::parse(t.eval(glyph_census));
    int characters = census["characters"];
    int pictures = census["pictures"];
    ASSERT_GE(characters, 10) << census.dump();
    if (cjk)
        EXPECT_EQ(pictures, characters) << census.dump();
    else
        EXPECT_LE(pictures, 2) << census.dump();
}

TEST_F(ConventionWindow, APageCannotCloseTheWindowByItself)
{
    std::ofstream(site.path() / "closer.html") << "<!doctype html><meta charset=utf-8><body>closer</body>";
    t.open_main_window();
    // Replacing the splash page leaves one history entry: WebKit lets such a
    // page close its window, and asks the program to.
    t.eval("location.replace(" + js_string(server.url("/closer.html")) + "); 0");
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_EQ(t.eval("history.length"), "1");
    t.eval("window.close(); 0");
    pump_for(1s);
    EXPECT_NE(t.main_window(), nullptr);
}
