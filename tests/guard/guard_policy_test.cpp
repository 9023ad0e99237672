// The navigation policy, the external-link opener and the page-address and
// render-answer forms, without a window.

#include "guard/download_policy.h"
#include "guard/navigation_policy.h"
#include "guard/refusal_line.h"
#include "guard/page_load_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace kestrum_desktop;
namespace fs = std::filesystem;

namespace {

// A stub xdg-open first on PATH that records its arguments.
class RecordingOpener {
public:
    RecordingOpener()
    {
        std::string pattern = (fs::temp_directory_path() / "kestrum-guard-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << (dir_ / "calls").string() << "'\n";
        fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
        saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir_.string() + ":" + saved_).c_str(), 1);
    }
    ~RecordingOpener()
    {
        setenv("PATH", saved_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // Waits a moment for the opener, which runs on its own.
    std::vector<std::string> calls(size_t expected)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 100; ++i) {
            lines.clear();
            std::ifstream in(dir_ / "calls");
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= expected && (expected > 0 || i >= 10))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

private:
    fs::path dir_;
    std::string saved_;
};

} // namespace

TEST(NavigationPolicy, DecidesByParsedSchemeAndHost)
{
    struct Case {
        const char* address;
        bool allowed;
        bool handed_out;
    };
    const Case cases[] = {
        { "kestrum://localhost/index.html", true, false },
        { "about:blank", true, false },
        { "blob:kestrum://localhost/0a1b", true, false },
        { "http://127.0.0.1:8765/", true, false },
        { "http://127.0.0.1/anything?q=1#f", true, false },
        { "https://127.0.0.1:8765/", true, false },
        { "http://127.1:8765/", true, false },
        { "http://0x7f.0.0.1/", true, false },
        { "HTTP://127.0.0.1:9/", true, false },
        { "http://localhost:8765/", false, true },
        { "http://127.0.0.1.example/", false, true },
        { "http://127.0.0.1@evil.example/", false, true },
        { "http://[::1]:8765/", false, true },
        { "https://example.com/", false, true },
        { "mailto:someone@example.com", false, true },
        { "data:text/html,hi", false, false },
        { "file:///etc/passwd", false, false },
        { "javascript:alert(1)", false, false },
        { "ftp://127.0.0.1/", false, false },
        { "kestrumx://localhost/", false, false },
    };
    RecordingOpener opener;
    std::vector<std::string> expected_calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto address = url::parse(c.address);
        ASSERT_TRUE(address);
        EXPECT_EQ(allow_navigation(*address, "kestrum", { .user_gesture = true, .main_frame = true }), c.allowed);
        if (c.handed_out)
            expected_calls.push_back("1|" + address->href());
    }
    auto calls = opener.calls(expected_calls.size());
    std::sort(calls.begin(), calls.end());
    std::sort(expected_calls.begin(), expected_calls.end());
    EXPECT_EQ(calls, expected_calls);
}

TEST(ExternalLinkOpener, HandsOnlyWebAndMailAddressesToTheDesktop)
{
    RecordingOpener opener;
    for (const char* address : { "data:text/html,x", "file:///tmp", "about:blank", "http://127.0.0.1:1/x y" })
        hand_to_desktop(*url::parse(address));
    EXPECT_EQ(opener.calls(1), std::vector<std::string> { "1|http://127.0.0.1:1/x%20y" });
}

TEST(PageAddress, ShortFormLeavesOutQueryAndFragment)
{
    struct Case {
        const char* address;
        const char* short_form;
    };
    const Case cases[] = {
        { "about:blank", "about://blank" },
        { "http://127.0.0.1:8765/?view=x", "http://127.0.0.1:8765/" },
        { "http://127.0.0.1:8765/#top", "http://127.0.0.1:8765/" },
        { "http://127.0.0.1:80/a/b", "http://127.0.0.1/a/b" },
        { "kestrum://localhost/index.html", "kestrum://localhost/index.html" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(short_page_address(*url::parse(c.address)), c.short_form) << c.address;
}

TEST(RenderAnswer, StripsQuotesAndJoinsLines)
{
    struct Case {
        const char* answer;
        const char* line;
    };
    const Case cases[] = {
        { R"("workbench rendered")", "workbench rendered" },
        { R"("unexpected page: one\ntwo\n\nthree")", "unexpected page: one two  three" },
        { R"("say \"hi\"\t")", R"(say \"hi\"\t)" },
        { R"("""")", "" },
        { "", "" },
        { R"("a\\nb")", R"(a\ b)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_render_answer(c.answer), c.line) << c.answer;
}

TEST(RenderCheck, ScriptIsTheExactText)
{
    EXPECT_EQ(std::string(render_check_script),
        "document.getElementById('new-chat') ? 'workbench rendered' : 'unexpected page: ' + "
        "(document.body ? document.body.innerText.slice(0, 160) : '')");
    EXPECT_EQ(std::string(render_check_script).size(), 143u);
}

TEST(NavigationPolicy, OnlyWhatTheUserAskedForLeavesTheWindow)
{
    using D = NavigationDecision;
    struct Case {
        const char* address;
        bool user_gesture;
        bool main_frame;
        D decision;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8765/", false, true, D::Allow },
        { "http://127.0.0.1:8765/frame", false, false, D::Allow },
        { "about:blank", false, false, D::Allow },
        { "blob:http://127.0.0.1:8765/0a1b", false, false, D::Allow },
        { "kestrum://localhost/index.html", false, true, D::Allow },
        { "kestrum://localhost/index.html", true, false, D::Refuse }, // the bridge's page never inside a frame
        { "http://127.0.0.2:8765/", true, true, D::HandedToDesktop },
        { "http://127.0.0.2:8765/", false, true, D::Refuse },   // a script, a redirect, a refresh
        { "http://127.0.0.2:8765/", false, false, D::Refuse },  // a frame loading
        { "https://127.0.0.2/", true, false, D::HandedToDesktop }, // a click inside a frame
        { "mailto:someone@127.0.0.2", true, true, D::HandedToDesktop },
        { "mailto:someone@127.0.0.2", false, true, D::Refuse },
        { "data:text/html,hi", true, true, D::Refuse },
        { "file:///etc/passwd", true, true, D::Refuse },
    };
    RecordingOpener opener;
    std::vector<std::string> expected_calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.user_gesture ? " clicked" : " unasked") + (c.main_frame ? "" : " in a frame"));
        auto address = url::parse(c.address);
        ASSERT_TRUE(address);
        EXPECT_EQ(decide_navigation(*address, "kestrum", { .user_gesture = c.user_gesture, .main_frame = c.main_frame }), c.decision);
        if (c.decision == D::HandedToDesktop)
            expected_calls.push_back("1|" + address->href());
    }
    auto calls = opener.calls(expected_calls.size());
    std::sort(calls.begin(), calls.end());
    std::sort(expected_calls.begin(), expected_calls.end());
    EXPECT_EQ(calls, expected_calls);
}

TEST(NewWindowPolicy, AClickedWebOrMailAddressGoesToTheDesktopAndNothingElse)
{
    using D = NavigationDecision;
    struct Case {
        const char* address;
        bool user_gesture;
        D decision;
    };
    const Case cases[] = {
        { "http://127.0.0.2:8765/x", true, D::HandedToDesktop },
        { "http://127.0.0.1:8765/x", true, D::HandedToDesktop }, // never a second window, even for the workbench
        { "mailto:a@127.0.0.2", true, D::HandedToDesktop },
        { "http://127.0.0.2:8765/x", false, D::Refuse },
        { "data:text/html,hi", true, D::Refuse },
        { "about:blank", true, D::Refuse },
        { "kestrum://localhost/index.html", true, D::Refuse },
    };
    RecordingOpener opener;
    std::vector<std::string> expected_calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto address = url::parse(c.address);
        EXPECT_EQ(decide_new_window(*address, { .user_gesture = c.user_gesture, .main_frame = true }), c.decision);
        if (c.decision == D::HandedToDesktop)
            expected_calls.push_back("1|" + address->href());
    }
    auto calls = opener.calls(expected_calls.size());
    std::sort(calls.begin(), calls.end());
    std::sort(expected_calls.begin(), expected_calls.end());
    EXPECT_EQ(calls, expected_calls);
}

TEST(DownloadPolicy, OnlyTheWorkbenchOffersDownloads)
{
    const std::string workbench = "http://127.0.0.1:8765/";
    struct Case {
        const char* download;
        std::string page; // "" for no committed page
        bool offered;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8765/file.odt", workbench, true },
        { "https://127.0.0.1/file.odt", workbench, true },
        { "blob:http://127.0.0.1:8765/0a1b-2c", workbench, true },
        { "data:application/octet-stream,x", workbench, true },
        { "http://127.0.0.2:8765/file.odt", workbench, false },
        { "http://localhost:8765/file.odt", workbench, false },
        { "blob:http://127.0.0.2:8765/0a1b", workbench, false },
        { "blob:kestrum://localhost/0a1b", workbench, false },
        { "blob:null/0a1b", workbench, false },
        { "file:///etc/passwd", workbench, false },
        { "http://127.0.0.1:8765/file.odt", "kestrum://localhost/index.html", false },
        { "http://127.0.0.1:8765/file.odt", "about:blank", false },
        { "data:application/octet-stream,x", "about:blank", false },
        { "http://127.0.0.1:8765/file.odt", "", false },
        { "http://127.0.0.1:8765/file.odt", "http://127.0.0.2:8765/", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.download) + " from " + c.page);
        auto download = url::parse(c.download);
        ASSERT_TRUE(download);
        std::optional<url::Url> page = c.page.empty() ? std::nullopt : url::parse(c.page);
        EXPECT_EQ(allow_download(*download, page), c.offered);
    }
}

TEST(RefusalLine, ShortAddressCutTo200BytesOnACharacterBoundary)
{
    EXPECT_EQ(short_address_for_log(*url::parse("http://127.0.0.2:9/a?q#f")), "http://127.0.0.2:9/a");
    EXPECT_EQ(short_address_for_log(*url::parse("mailto:someone@127.0.0.2")), "mailto://someone@127.0.0.2");
    std::string long_data = "data:text/plain," + std::string(500, 'x');
    std::string cut = short_address_for_log(*url::parse(long_data));
    EXPECT_EQ(cut, "data://text/plain," + std::string(200 - 18, 'x') + "…");
    // Characters beyond ASCII arrive percent-encoded: the cut is the first
    // 200 bytes of the short address.
    auto wide_address = *url::parse("http://127.0.0.2/" + std::string(100, 'a') + "论文论文论文论文论文论文论文论文论文");
    std::string wide = short_address_for_log(wide_address);
    EXPECT_EQ(wide, short_page_address(wide_address).substr(0, 200) + "…");
}
