// Links with the download attribute on the workbench, in real WebKit: each
// activation of the user's starts one download, a click the page makes on
// its own none.

#include "confinement_support.h"
#include "harness.h"
#include "window_input.h"

#include "platform/gtk/window_insides.h"
#include "support/env_guard.h"
#include "support/files.h"
#include "support/stub_opener.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace kestrum_test;
using kestrum_desktop::EngineLaunch;
using test_support::EnvGuard;
using test_support::read_file;
using test_support::TempDir;

namespace {

class DownloadLinks : public ::testing::Test {
protected:
    void SetUp() override { open_window(); }

    // The main window, its settings changed by `adjust` if given.
    void open_window(const std::function<void(platform::WindowSettings&)>& adjust = {})
    {
        EngineLaunch launch;
        launch.log_path = logs.path() / "desktop.log";
        t.shell().launch.replace(launch);
        t.open_main_window(adjust);
        ASSERT_TRUE(pump_until([&] { return platform::insides(*t.main_window()).content_filter_ready(); }));
    }
    void page(const std::string& name, const std::string& html)
    {
        std::ofstream(site.path() / name) << "<!doctype html><meta charset=utf-8><body style='margin:0'>" << html << "</body>";
    }
    std::string workbench_url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(workbench.port()) + path;
    }
    void load(const std::string& path)
    {
        t.main_window()->navigate(*url::parse(workbench_url(path)));
        ASSERT_TRUE(t.wait_for_load());
    }
    platform::WindowDownloads& downloads() { return *platform::insides(*t.main_window()).downloads; }
    std::shared_ptr<AnsweringChooser> answering(std::optional<std::filesystem::path> answer)
    {
        auto chooser = std::make_shared<AnsweringChooser>(std::move(answer));
        downloads().set_chooser(chooser);
        return chooser;
    }
    std::string log_text() { return read_file(logs.path() / "desktop.log"); }
    std::size_t log_count(const std::string& line)
    {
        std::string text = log_text(), whole = "] " + line + "\n";
        std::size_t count = 0;
        for (auto at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1))
            ++count;
        return count;
    }

    TempDir home;
    EnvGuard home_env { "HOME", home.path().string() };
    EnvGuard data_env { "XDG_DATA_HOME", (home.path() / "data").string() };
    EnvGuard cache_env { "XDG_CACHE_HOME", (home.path() / "cache").string() };
    TempDir site;
    TempDir logs;
    TempDir downloaded;
    FixtureServer workbench { { "serve", site.path().string() } };
    test_support::StubOpener opener;
    TestApp t;
};

const std::string json = "{\"flows\": [1, 2, 3]}";
// The link's address, as page script.
const std::string data_href = "'data:application/json,' + encodeURIComponent(" + js_string(json) + ")";
const std::string blob_href = "URL.createObjectURL(new Blob([" + js_string(json) + "], { type: 'application/json' }))";

// A page with the download link `t` to `href`: filling the window, or, with
// `cover`, under a cover that fills it and whose click handler clicks the
// link three times by script.
std::string activation_page(const std::string& href, bool cover)
{
    std::string link = "<a id=t download=flows.json>flows</a><script>document.getElementById('t').href = " + href + ";</script>";
    if (cover)
        return "<style>#cover{position:fixed;inset:0}</style>" + link
            + "<div id=cover onclick=\"for (let i = 0; i < 3; ++i) document.getElementById('t').click()\"></div>";
    return "<style>#t{position:fixed;inset:0;display:block}</style>" + link;
}

} // namespace

// A mouse click, Enter on the focused link, and a click whose handler clicks
// the link by script (three times) each start one download, the second
// activation as the first; for a data address, which the window decodes
// itself, and a blob, which WebKit downloads.
TEST_F(DownloadLinks, EachActivationStartsExactlyOneDownload)
{
    // A second download would be asked about in a dialog of its own.
    t.close_main_window();
    open_window([](platform::WindowSettings& settings) { settings.one_save_dialog_at_a_time = false; });
    const std::string refused = ": no click of the user's left for it\n";
    struct Kind {
        std::string name;
        std::string href;
    };
    const Kind kinds[] = { { "data link", data_href }, { "blob link", blob_href } };
    struct Activation {
        std::string name;
        bool cover;
        std::function<bool()> activate;
    };
    const Activation activations[] = {
        { "mouse click", false, [&] { return click_page(*t.main_window(), 1); } },
        { "Enter on the focused link", false,
            [&] {
                t.eval("document.getElementById('t').focus(); 0");
                return type_keys(*t.main_window(), { "Return" });
            } },
        { "a click whose handler clicks it three times", true, [&] { return click_page(*t.main_window(), 1); } },
    };
    int pages = 0;
    for (const auto& kind : kinds) {
        for (const auto& activation : activations) {
            SCOPED_TRACE(activation.name + " on a " + kind.name);
            page("activation.html", activation_page(kind.href, activation.cover));
            load("/activation.html?" + std::to_string(++pages));
            auto chooser = answering(std::nullopt);
            auto before = log_text().size();
            for (int round = 1; round <= 2; ++round) {
                ASSERT_TRUE(activation.activate());
                EXPECT_TRUE(pump_until([&] { return chooser->asked >= round; }, 5s)) << log_text();
                pump_for(700ms);
                EXPECT_EQ(chooser->asked, round);
            }
            // The handler's second and third clicks were refused, not
            // merely cancelled behind the first (once per page).
            if (activation.cover) {
                EXPECT_TRUE(pump_until([&] { return log_text().find(refused, before) != std::string::npos; })) << log_text();
            }
            EXPECT_EQ(chooser->last_name, "flows.json");
            EXPECT_EQ(t.current_uri(), workbench_url("/activation.html?" + std::to_string(pages)));
        }
    }
}

// A page that clicks its download links on its own, again and again (timers,
// dispatched clicks, a script run in it, which WebKit runs as the user's
// gesture): no dialog, no download, the page stays, one line. The user's
// own click meanwhile downloads once.
TEST_F(DownloadLinks, ClicksThePageMakesOnItsOwnDownloadNothing)
{
    std::ofstream(site.path() / "flows.json") << json;
    page("hostile.html",
        "<style>a{display:block;width:200px;height:40px}</style>"
        "<a id=data download=flows.json>data</a><a id=blob download=flows.json>blob</a>"
        "<a id=wb download=flows.json href='/flows.json'>workbench</a><script>"
        "document.getElementById('data').href = " + data_href + ";"
        "document.getElementById('blob').href = " + blob_href + ";"
        "setInterval(() => document.getElementById('data').click(), 100);"
        "setInterval(() => document.getElementById('blob').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true })), 150);"
        "setInterval(() => document.getElementById('wb').click(), 200);"
        "</script>");
    load("/hostile.html");
    auto target = downloaded.path() / "flows.json";
    auto chooser = answering(target);
    for (int i = 0; i < 5; ++i) {
        t.eval("document.getElementById('data').click(); document.getElementById('blob').click(); 0");
        pump_for(400ms);
    }
    const std::string refused_lines[] = {
        "download refused data: application/json, 20 bytes: no click of the user's left for it",
        "download refused " + workbench_url("/flows.json") + ": no click of the user's left for it",
    };
    for (const auto& line : refused_lines) {
        EXPECT_TRUE(pump_until([&] { return log_count(line) > 0; })) << log_text();
        EXPECT_EQ(log_count(line), 1u) << log_text();
    }
    EXPECT_EQ(chooser->asked, 0);
    EXPECT_EQ(log_text().find("] download cancelled"), std::string::npos) << log_text();
    EXPECT_EQ(t.current_uri(), workbench_url("/hostile.html"));
    EXPECT_FALSE(std::filesystem::exists(target));

    // The user's click, while the page goes on clicking.
    ASSERT_TRUE(click_element(t, "data"));
    ASSERT_TRUE(pump_until([&] { return log_text().find("] download saved " + target.string() + " (") != std::string::npos; }))
        << log_text();
    pump_for(1500ms);
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(read_file(target), json);
    EXPECT_EQ(log_text().find("] download cancelled"), std::string::npos) << log_text();
    EXPECT_EQ(t.current_uri(), workbench_url("/hostile.html"));
}
