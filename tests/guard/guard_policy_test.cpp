// The navigation policy, the external-link opener and the page-address and
// render-answer forms, without a window.

#include "guard/load_failure.h"
#include "guard/download_policy.h"
#include "guard/navigation_policy.h"
#include "guard/one_hand_off_per_gesture.h"
#include "guard/refusal_line.h"
#include "guard/page_load_check.h"
#include "log/diagnostic_log.h"
#include "window/navigation/window_guard.h"

#include "support/stub_opener.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kestrum_desktop;

namespace {

using Calls = std::vector<std::vector<std::string>>;

// The argument lists of the opener's calls once `expected` of them have
// landed (the opener runs on its own), after a moment more in which an
// unexpected call would land too.
Calls calls_after_waiting(const test_support::StubOpener& opener, size_t expected)
{
    // With `expected` at 0 the condition holds on the first look, so the fixed pause below is the
    // whole wait. When too few calls land, the shorter list is still returned and the caller's
    // comparison fails on it.
    test_support::wait_until([&] { return opener.calls().size() >= expected; }, std::chrono::seconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return opener.argument_lists();
}

} // namespace

// Each row is asked with a user gesture in the main frame, the most permissive source, so a
// refusal here comes from the address alone.
TEST(NavigationPolicy, DecidesByParsedSchemeAndHost)
{
    // `allowed` and `handed_out` are not both true in any row. Both false means refused outright,
    // with nothing given to the desktop.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto address = url::parse(c.address);
        ASSERT_TRUE(address);
        auto verdict = decide_navigation(*address, "kestrum", { .user_gesture = true, .main_frame = true });
        EXPECT_EQ(verdict.action == NavigationDecision::Allow, c.allowed);
        // The address for the desktop is the parser's serialisation, not the text as typed, and is
        // empty unless the verdict is a hand-off.
        EXPECT_EQ(verdict.desktop_address, c.handed_out ? address->href() : "");
    }
}

// Deciding opens nothing; carrying a verdict out starts the desktop's
// handler for a hand-off only, with the address's full text.
TEST(CarryOut, OnlyHandOffsReachTheDesktopOpener)
{
    test_support::StubOpener opener;
    // The callback yields no path: the test looks at the opener's calls, not at what is logged.
    window::WindowLog log(std::make_shared<DiagnosticLog>([] { return std::optional<std::filesystem::path>(); }));
    // A source with everything a hand-off needs, so that the verdicts below differ by address and
    // by kind of request.
    const kestrum_desktop::NavigationSource clicked { .user_gesture = true, .main_frame = true, .gesture = 1 };
    std::vector<GuardVerdict> verdicts;
    for (const char* address : { "data:text/html,x", "file:///tmp", "about:blank", "kestrum://localhost/index.html",
             "http://127.0.0.1:1/x y", "mailto:a@127.0.0.2", "ftp://127.0.0.2/" }) {
        // Each address is judged twice, as a new window and as a navigation, because the two
        // policies disagree on the workbench's own address: the first hands it to the desktop, the
        // second allows it in place.
        verdicts.push_back(decide_new_window(*url::parse(address), clicked));
        verdicts.push_back(decide_navigation(*url::parse(address), "kestrum", clicked));
    }
    // An https address would be handed over after a click. With a default source it has to be
    // refused, so it must be missing from the expected calls below.
    verdicts.push_back(decide_navigation(*url::parse("https://127.0.0.2/unasked"), "kestrum", {}));
    // This has to come before the first `carry_out`: afterwards a call could no longer be blamed
    // on the deciding alone.
    EXPECT_EQ(calls_after_waiting(opener, 0), Calls {}) << "a decision started the opener";

    Calls expected;
    for (const auto& verdict : verdicts) {
        // Refused and allowed verdicts are carried out as well, so one that wrongly started the
        // opener would show up as an extra call.
        window::carry_out(verdict, log);
        // The list is gathered from the verdicts and then compared with three literal addresses,
        // so a policy that handed over too much or too little fails there and not just at the
        // opener.
        if (verdict.action == NavigationDecision::HandedToDesktop)
            expected.push_back({ verdict.desktop_address });
    }
    // The workbench's own address goes to the desktop from a new window only.
    EXPECT_EQ(expected, (Calls { { "http://127.0.0.1:1/x%20y" }, { "mailto:a@127.0.0.2" }, { "mailto:a@127.0.0.2" } }));
    // Openers started one after another may land in another order, so the calls are sorted before
    // comparing. `expected` needs no sorting, as its http address already comes before the two
    // mailto ones.
    auto calls = calls_after_waiting(opener, expected.size());
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, expected);
}

TEST(PageAddress, ShortFormLeavesOutQueryAndFragment)
{
    struct Case {
        const char* address;
        const char* short_form;
    };
    // The short form is put together from parts rather than cut from the serialisation, which is
    // why about:blank gains two slashes. Port 80 is missing from the fourth row because the parser
    // drops a scheme's default port.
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

TEST(PageAddress, LoggedLineCarriesAtMostTwoKibibytesOfTheAddress)
{
    // The base is 22 bytes long, so 2048 - 22 = 2026 letters fill the limit exactly and 2027 go
    // one over.
    const std::string base = "http://127.0.0.1:8765/";
    // The limit counts the short address alone: neither the words "page loaded " nor the ellipsis
    // is part of the 2048 bytes. An address of exactly 2048 bytes gets no ellipsis, so the mark
    // always means that something was cut.
    struct Case {
        const char* name;
        std::string address;
        std::string line;
    } cases[] = {
        { "short", base + "app?x=1", "page loaded " + base + "app" },
        { "exactly 2048 bytes", base + std::string(2048 - base.size(), 'p'), "page loaded " + base + std::string(2048 - base.size(), 'p') },
        { "one byte over", base + std::string(2049 - base.size(), 'p'), "page loaded " + base + std::string(2048 - base.size(), 'p') + "…" },
        { "sixty kilobyte path", base + std::string(60000, 'p') + "?q=1", "page loaded " + base + std::string(2048 - base.size(), 'p') + "…" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_loaded_line(*url::parse(c.address)), c.line);
    }
}

TEST(RenderAnswer, StripsQuotesAndJoinsLines)
{
    struct Case {
        const char* answer;
        const char* line;
    };
    // An answer is a quoted string with escapes, and cleaning it is plain text work, not decoding.
    // Quotes at the ends go, even several in a row, while `\"` and `\t` inside stay as written.
    // Each two-character `\n` becomes one space, so two in a row leave two spaces. In the last row
    // the match takes the second backslash with the n, and the first backslash remains.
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
    // The script's two outcomes are the texts that the cleaning test above feeds in. The check on
    // `document.body` keeps a page without a body from throwing, and the slice bounds how much
    // page text can reach the answer.
    EXPECT_EQ(std::string(render_check_script),
        "document.getElementById('new-chat') ? 'workbench rendered' : 'unexpected page: ' + "
        "(document.body ? document.body.innerText.slice(0, 160) : '')");
    // The two literals hold 83 and 60 characters. The size catches a stray or lost space where
    // they join.
    EXPECT_EQ(std::string(render_check_script).size(), 143u);
}

TEST(LoadFailure, OnlyAWorkbenchPageGetsTheCard)
{
    // An empty `card` means that the failure gets no card of the workbench's.
    struct Row {
        const char* address;
        std::optional<std::string> card;
    };
    const std::string reason = "Could not connect: Connection refused";
    const Row rows[] = {
        { "http://127.0.0.1:8765/", "无法连接工作台：Could not connect: Connection refused" },
        { "http://127.0.0.1:8765/project/3?x=1#y", "无法连接工作台：Could not connect: Connection refused" },
        { "https://127.0.0.1/", std::nullopt }, // never the workbench, which is plain http
        { "http://127.1:9/", "无法连接工作台：Could not connect: Connection refused" }, // parses to 127.0.0.1
        { "http://localhost:8765/", std::nullopt },
        { "http://127.0.0.2:8765/", std::nullopt },
        { "kestrum://localhost/index.html", std::nullopt },
        { "ftp://127.0.0.1/", std::nullopt },
        { "about:blank", std::nullopt },
    };
    for (const Row& row : rows) {
        auto address = url::parse(row.address);
        ASSERT_TRUE(address) << row.address;
        EXPECT_EQ(kestrum_desktop::workbench_load_failure(*address, reason), row.card) << row.address;
    }
}

TEST(NavigationPolicy, OnlyWhatTheUserAskedForLeavesTheWindow)
{
    using D = NavigationDecision;
    // Unlike the table further up, this one varies the source too: the same address appears with
    // and without a gesture, and in the main frame or inside another.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.user_gesture ? " clicked" : " unasked") + (c.main_frame ? "" : " in a frame"));
        auto address = url::parse(c.address);
        ASSERT_TRUE(address);
        // No activation number is given, because the policy itself goes by `user_gesture`. Tying a
        // gesture to one activation is the work of `OneHandOffPerGesture`, tested below.
        auto verdict = decide_navigation(*address, "kestrum", { .user_gesture = c.user_gesture, .main_frame = c.main_frame });
        EXPECT_EQ(verdict.action, c.decision);
        EXPECT_EQ(verdict.desktop_address, c.decision == D::HandedToDesktop ? address->href() : "");
        // An allowed navigation leaves the line empty, so ordinary page loads add nothing to the
        // log. The other two outcomes name the short address, without query or fragment.
        EXPECT_EQ(verdict.line, c.decision == D::HandedToDesktop ? "opened in the desktop: " + short_address_for_log(*address)
                : c.decision == D::Refuse                        ? "refused " + short_address_for_log(*address)
                                                                 : "");
    }
}

TEST(HistoryStep, OnlyToAPageOfTheServerRunningNow)
{
    struct Case {
        const char* address;
        const char* running; // the announced address; null: no server runs
        bool allowed;
    };
    // Scheme, host and port must equal those of the announced address; path, query and fragment
    // may differ, so a token in the announced address does not get in the way. In the fifth row
    // the missing port means 80, not 8765. Blank, blob and splash pages are refused here although
    // a navigation to them is allowed.
    const Case cases[] = {
        { "http://127.0.0.1:8765/tree?x=1#top", "http://127.0.0.1:8765/", true },
        { "http://127.0.0.1:8765/edit/a.ipynb", "http://127.0.0.1:8765/?token=t", true },
        { "http://127.0.0.1:8765/", nullptr, false },                  // the engine stopped
        { "http://127.0.0.1:8766/", "http://127.0.0.1:8765/", false }, // a server since replaced
        { "http://127.0.0.1/", "http://127.0.0.1:8765/", false },
        { "https://127.0.0.1:8765/", "http://127.0.0.1:8765/", false },
        { "kestrum://localhost/index.html", "http://127.0.0.1:8765/", false }, // the splash
        { "about:blank", "http://127.0.0.1:8765/", false },
        { "blob:http://127.0.0.1:8765/0a1b", "http://127.0.0.1:8765/", false },
        { "http://127.0.0.2:8765/", "http://127.0.0.1:8765/", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " with " + (c.running ? c.running : "no server"));
        auto address = url::parse(c.address);
        ASSERT_TRUE(address);
        // Without a server the policy gets an empty optional, which must refuse even an address
        // that looks like the workbench's.
        std::optional<url::Url> running = c.running ? url::parse(c.running) : std::nullopt;
        EXPECT_EQ(may_step_to(*address, running), c.allowed);
    }
}

TEST(NewWindowPolicy, AClickedWebOrMailAddressGoesToTheDesktopAndNothingElse)
{
    using D = NavigationDecision;
    struct Case {
        const char* address;
        bool user_gesture;
        D decision;
    };
    // No row expects Allow: a new window is either handed to the desktop or refused. That holds
    // for about:blank and the application's own page too, which a navigation may load.
    const Case cases[] = {
        { "http://127.0.0.2:8765/x", true, D::HandedToDesktop },
        { "http://127.0.0.1:8765/x", true, D::HandedToDesktop }, // never a second window, even for the workbench
        { "mailto:a@127.0.0.2", true, D::HandedToDesktop },
        { "http://127.0.0.2:8765/x", false, D::Refuse },
        { "data:text/html,hi", true, D::Refuse },
        { "about:blank", true, D::Refuse },
        { "kestrum://localhost/index.html", true, D::Refuse },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto address = url::parse(c.address);
        auto verdict = decide_new_window(*address, { .user_gesture = c.user_gesture, .main_frame = true });
        EXPECT_EQ(verdict.action, c.decision);
        EXPECT_EQ(verdict.desktop_address, c.decision == D::HandedToDesktop ? address->href() : "");
        // The wording "pop-up refused" sets these lines apart from the plain "refused" of a
        // navigation, so the log shows which policy spoke.
        EXPECT_EQ(verdict.line, c.decision == D::HandedToDesktop ? "opened in the desktop: " + short_address_for_log(*address)
                                                                 : "pop-up refused " + short_address_for_log(*address));
    }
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
        // No gesture is passed: this answers whether the workbench may offer the file. Whether the
        // user asked for it is settled by `decide_download_link`.
        EXPECT_EQ(allow_download(*download, page), c.offered);
    }
}

TEST(RefusalLine, ADataAddressIsNamedByItsMediaTypeAndSizeNeverItsContent)
{
    struct Row {
        std::string address;
        std::string line;
    };
    // Sizes are those of the decoded content. In the second row each escape counts as one byte,
    // giving 12. Twelve base64 characters with one padding sign give 9 - 1 = 8, and BASE64 is
    // recognised in capitals. An empty media type reads as text/plain, one without a comma has 0
    // bytes, and a type of 300 letters is cut to 100 with an ellipsis.
    const Row rows[] = {
        { "data:text/plain," + std::string(500, 'x'), "data: text/plain, 500 bytes" },
        { "data:application/json;charset=utf-8,%5B%0A%20%7B%22id%22%3A1%7D%5D", "data: application/json;charset=utf-8, 12 bytes" },
        { "data:image/png;base64,iVBORw0KGgo=", "data: image/png, 8 bytes" },
        { "data:text/plain;BASE64,aGk=", "data: text/plain, 2 bytes" },
        { "data:,x", "data: text/plain, 1 byte" },
        { "data:,", "data: text/plain, 0 bytes" },
        { "data:" + std::string(300, 'm') + ",secret", "data: " + std::string(100, 'm') + "…, 6 bytes" },
        { "data:text/html", "data: text/html, 0 bytes" },
    };
    for (const Row& row : rows) {
        auto address = url::parse(row.address);
        ASSERT_TRUE(address) << row.address;
        std::string line = short_address_for_log(*address);
        EXPECT_EQ(line, row.line) << row.address;
        // The word occurs in the row with the overlong media type, where a cut in the wrong place
        // could let the content through.
        EXPECT_EQ(line.find("secret"), std::string::npos);
    }
}

TEST(RefusalLine, ShortAddressCutTo200BytesOnACharacterBoundary)
{
    EXPECT_EQ(short_address_for_log(*url::parse("http://127.0.0.2:9/a?q#f")), "http://127.0.0.2:9/a");
    EXPECT_EQ(short_address_for_log(*url::parse("mailto:someone@127.0.0.2")), "mailto:someone@127.0.0.2");
    // Characters beyond ASCII arrive percent-encoded: the cut is the first
    // 200 bytes of the short address.
    auto wide_address = *url::parse("http://127.0.0.2/" + std::string(100, 'a') + "论文论文论文论文论文论文论文论文论文");
    // The start takes 17 + 100 = 117 bytes, and each Chinese character becomes nine (three escapes
    // of three bytes). The remaining 83 bytes are 27 whole escapes and two bytes of the next, so
    // the cut may fall inside an escape, though not inside a character, as the text is all ASCII
    // by then.
    std::string wide = short_address_for_log(wide_address);
    EXPECT_EQ(wide, short_page_address(wide_address).substr(0, 200) + "…");
}

// Many asks under one activation hand off once; a new activation hands off
// again, what was refused spends nothing, a spent activation stays spent
// whatever is spent after it, and no activation at all (0) hands off
// nothing.
TEST(OneHandOffPerGesture, TheDesktopOpensOnceForEachActivation)
{
    using D = NavigationDecision;
    // `gesture` is the number of the user's activation, with 0 for none. `user_gesture` is the
    // separate claim that there was one, and the first ask shows that the claim alone is not
    // enough.
    struct Ask {
        std::string address;
        bool user_gesture;
        std::uint64_t gesture;
        D expected;
    };
    // The order of the rows matters, as they share one ledger. Activation 8 is first refused for
    // its ftp address and can still hand off the next one. The last three rows return to 8, 9 and
    // 7 after all are spent, which a ledger that remembered just the latest activation would get
    // wrong.
    const Ask asks[] = {
        { "https://127.0.0.2/0", true, 0, D::Refuse }, // WebKit's gesture, no activation of the user's
        { "https://127.0.0.2/1", true, 7, D::HandedToDesktop },
        { "https://127.0.0.2/2", true, 7, D::Refuse },
        { "mailto:a@127.0.0.2", true, 7, D::Refuse },
        { "https://127.0.0.2/3", false, 0, D::Refuse },
        { "ftp://127.0.0.2/", true, 8, D::Refuse }, // refused: the activation is not spent
        { "https://127.0.0.2/4", true, 8, D::HandedToDesktop },
        { "https://127.0.0.2/5", true, 8, D::Refuse },
        { "https://127.0.0.2/6", true, 9, D::HandedToDesktop },
        // Pop-ups of two activations addressed in turns.
        { "https://127.0.0.2/7", true, 8, D::Refuse },
        { "https://127.0.0.2/8", true, 9, D::Refuse },
        { "https://127.0.0.2/9", true, 7, D::Refuse },
    };
    OneHandOffPerGesture hand_offs;
    std::vector<std::string> handed;
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.address + " activation " + std::to_string(ask.gesture));
        kestrum_desktop::NavigationSource source { .user_gesture = ask.user_gesture, .gesture = ask.gesture };
        // `judged` gives back the source as the policy should see it, with the gesture taken away
        // once its activation is spent. The policy therefore needs no knowledge of the ledger.
        auto verdict = decide_new_window(*url::parse(ask.address), hand_offs.judged(source));
        // The ledger is told of each verdict, refusals included, and spends the activation for a
        // hand-off. It gets the original source, and must hear of it before the next ask is
        // judged.
        hand_offs.decided(source, verdict.action);
        EXPECT_EQ(verdict.action, ask.expected);
        if (verdict.action == D::HandedToDesktop)
            handed.push_back(verdict.desktop_address);
    }
    EXPECT_EQ(handed, (std::vector<std::string> { "https://127.0.0.2/1", "https://127.0.0.2/4", "https://127.0.0.2/6" }));
}

// Remembering is bounded; what is forgotten counts as spent, never as fresh.
TEST(OneHandOffPerGesture, ForgottenActivationsStaySpent)
{
    OneHandOffPerGesture hand_offs;
    auto ask = [&](std::uint64_t gesture) {
        kestrum_desktop::NavigationSource source { .user_gesture = true, .gesture = gesture };
        auto verdict = decide_new_window(*url::parse("https://127.0.0.2/"), hand_offs.judged(source));
        hand_offs.decided(source, verdict.action);
        return verdict.action;
    };
    // Three times what the ledger remembers, so the earliest activations are certain to have been
    // dropped by the time they are asked again.
    const std::uint64_t many = OneHandOffPerGesture::remembered * 3;
    for (std::uint64_t gesture = 1; gesture <= many; ++gesture)
        ASSERT_EQ(ask(gesture), NavigationDecision::HandedToDesktop) << gesture;
    // Asking again from 1 upwards reaches the forgotten activations first. If a missing entry
    // counted as unspent, these would be handed over a second time.
    for (std::uint64_t gesture = 1; gesture <= many; ++gesture)
        EXPECT_EQ(ask(gesture), NavigationDecision::Refuse) << gesture;
    // A number above all the earlier ones still hands off, so treating the forgotten as spent does
    // not shut out new activations.
    EXPECT_EQ(ask(many + 1), NavigationDecision::HandedToDesktop);
}

// A download link downloads only on the user's click, and only what the
// workbench may offer; the lines say why not, a data address by its media
// type and size.
TEST(DownloadLinkPolicy, OnlyTheUsersClickOnTheWorkbenchDownloads)
{
    const std::string workbench = "http://127.0.0.1:8765/";
    // The content is two escapes, `%7B%7D`, which decode to two bytes; that is the size in the
    // expected lines.
    const std::string data_text = "data:application/json,%7B%7D";
    struct Case {
        std::string what;
        std::string address; // a data address is taken apart, any other parsed
        std::string page;
        bool user_gesture;
        bool download;
        std::string line;
        bool once;
    };
    // The refusals come in two kinds. Where the address and page would do and just the click is
    // missing, the line says so and the verdict has a `once_key`. Where the page or the address
    // itself is not acceptable, the line stops at the address and the key is empty.
    const Case cases[] = {
        { "data, clicked", data_text, workbench, true, true, "", false },
        { "blob, clicked", "blob:http://127.0.0.1:8765/0a1b", workbench, true, true, "", false },
        { "workbench file, clicked", "http://127.0.0.1:8765/f.json", workbench, true, true, "", false },
        { "data, by the page", data_text, workbench, false, false,
            "download refused data: application/json, 2 bytes: no click of the user's left for it", true },
        { "blob, by the page", "blob:http://127.0.0.1:8765/0a1b", workbench, false, false,
            "download refused blob:http://127.0.0.1:8765/0a1b: no click of the user's left for it", true },
        { "data, off the workbench", data_text, "kestrum://localhost/index.html", true, false,
            "download refused data: application/json, 2 bytes", false },
        { "another host, clicked", "http://127.0.0.2:8765/f.json", workbench, true, false,
            "download refused http://127.0.0.2:8765/f.json", false },
        { "data, no page", data_text, "", true, false, "download refused data: application/json, 2 bytes", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A data address goes in as its split parts, other addresses as a parsed URL, so both
        // forms of `DownloadLinkAddress` pass through the same policy.
        kestrum_desktop::DownloadLinkAddress link = c.address.starts_with("data:")
            ? kestrum_desktop::DownloadLinkAddress(*url::split_data_address(c.address))
            : kestrum_desktop::DownloadLinkAddress(*url::parse(c.address));
        std::optional<url::Url> page = c.page.empty() ? std::nullopt : url::parse(c.page);
        // The activation number agrees with the flag, 3 with a click and 0 without, as the policy
        // is called here without a ledger in between.
        auto verdict = decide_download_link(link, page, { .user_gesture = c.user_gesture, .gesture = c.user_gesture ? 3u : 0u });
        EXPECT_EQ(verdict.download, c.download);
        EXPECT_EQ(verdict.line, c.line);
        EXPECT_EQ(verdict.once_key.empty(), !c.once);
    }
}

// A data link the page's click made a blob of is judged as the blob it is,
// and named as the data address it was.
TEST(DownloadLinkPolicy, ADataLinkMadeABlobIsNamedAsItsDataAddress)
{
    const std::string workbench = "http://127.0.0.1:8765/";
    struct Case {
        std::string what;
        std::string blob;
        bool user_gesture;
        bool download;
        std::string line;
    };
    const Case cases[] = {
        { "clicked", "blob:http://127.0.0.1:8765/0a1b", true, true, "" },
        { "by the page", "blob:http://127.0.0.1:8765/0a1b", false, false,
            "download refused data: application/json, 2 bytes: no click of the user's left for it" },
        { "a blob of another host", "blob:http://127.0.0.2:8765/0a1b", true, false, "download refused data: application/json, 2 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The blob's address decides whether the download is allowed, while the media type and
        // size serve the log line. That is why the refusals below read "data: application/json, 2
        // bytes" and do not show the blob's address.
        kestrum_desktop::DownloadLinkAddress link = kestrum_desktop::DataLinkBlob { *url::parse(c.blob), "application/json", 2 };
        auto verdict = decide_download_link(link, url::parse(workbench), { .user_gesture = c.user_gesture, .gesture = c.user_gesture ? 3u : 0u });
        EXPECT_EQ(verdict.download, c.download);
        EXPECT_EQ(verdict.line, c.line);
    }
}

// One download per activation, in a ledger apart from the desktop's: a
// click that opens an address may start a download too.
TEST(DownloadLinkPolicy, EachActivationStartsOneDownload)
{
    OneHandOffPerGesture hand_offs, downloads;
    // A data link on a workbench page is acceptable in itself, so each refusal below can only come
    // from the activation.
    auto link = kestrum_desktop::DownloadLinkAddress(*url::split_data_address("data:,x"));
    auto page = url::parse("http://127.0.0.1:8765/");
    auto download = [&](std::uint64_t gesture) {
        kestrum_desktop::NavigationSource source { .user_gesture = true, .gesture = gesture };
        auto verdict = decide_download_link(link, page, downloads.judged(source));
        // The activation is spent directly, not through `decided`, since this verdict is a yes or
        // no and not a `NavigationDecision`. A refused download spends nothing.
        if (verdict.download)
            downloads.spend(source);
        return verdict.download;
    };
    kestrum_desktop::NavigationSource first { .user_gesture = true, .gesture = 1 };
    // Activation 1 is used up for the desktop before the first download is asked for. If the two
    // ledgers shared their state, the second ask below would be refused.
    hand_offs.decided(first, decide_new_window(*url::parse("https://127.0.0.2/"), hand_offs.judged(first)).action);
    // 0 is no activation and gets nothing. 1 and 2 each start one download, and asking again
    // fails, for 1 also after 2 has been spent.
    const std::pair<std::uint64_t, bool> asks[] = { { 0, false }, { 1, true }, { 1, false }, { 2, true }, { 1, false }, { 2, false } };
    for (auto [gesture, expected] : asks)
        EXPECT_EQ(download(gesture), expected) << "activation " << gesture;
    // Confirms that the hand-off did spend activation 1 in its own ledger; without this the loop
    // would say nothing about the two being separate.
    EXPECT_FALSE(hand_offs.judged(first).user_gesture);
}
