// The window confined, in real WebKit: a hostile workbench on 127.0.0.1
// tries to reach other hosts, open the desktop on its own, and go through a
// proxy; another host is 127.0.0.2.

#include "confined_window.h"
#include "confinement_support.h"
#include "harness.h"
#include "window_input.h"
#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/toplevel_windows.h"
#include "window/chrome/context_menu_filter.h"
#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "window/window_insides.h"
#include "log/page_line_budget.h"
#include "shell/main_window_menu.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <fstream>

using namespace kestrum_test;
using test_support::EnvGuard;
using test_support::read_file;
using test_support::TempDir;

namespace {

// Set by the one test that opens GTK's own file chooser (ctest runs each
// test in a process of its own).
bool real_file_chooser_used = false;

using Confinement = ConfinedWindow;

} // namespace


// Two listeners stand for hosts outside the workbench, and the page tries them through images, a
// fetch and a WebSocket. The listeners show whether anything left the window, and the log shows
// whether repeats of one host collapse into a line. A fetch from the workbench itself proves that
// the filter has not simply stopped all traffic.
TEST_F(Confinement, RequestsToOtherHostsNeverLeaveAndEachHostIsLoggedOnce)
{
    RecordingListener other("127.0.0.2");
    RecordingListener third("127.0.0.3");
    // The port is part of the text searched for in the log. The first host is asked for over http
    // three times (two images, one fetch) and the second once, yet both must end with a count of
    // 1.
    std::string base = "127.0.0.2:" + std::to_string(other.port());
    std::string base3 = "127.0.0.3:" + std::to_string(third.port());
    page("reach.html",
        "<img src='http://" + base + "/one.png'><img src='http://" + base + "/two.png'>"
        "<img src='http://" + base3 + "/three.png'>"
        "<script>"
        "fetch('http://" + base + "/fetch').catch(() => {});"
        "try { new WebSocket('ws://" + base + "/socket'); } catch (e) {}"
        "fetch('/local.txt').then(r => r.text()).then(x => document.title = x);"
        "</script>");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the page is loaded and fetches it. The same idiom is used for the other files the
    // tests write.
    std::ofstream(site.path() / "local.txt") << "local ok";
    load("/reach.html");
    // eval gives its result as JSON text, so a string comes back with its quotation marks, while a
    // boolean further down reads as plain true.
    ASSERT_TRUE(pump_until([&] { return t.eval("document.title") == "\"local ok\""; })) << "local requests still work";
    ASSERT_TRUE(pump_until([&] { return log_count("blocked http://" + base3) == 1; })) << log_text();
    // An absence cannot be waited for. The extra second gives a late request or a second log line
    // time to turn up before the lists are compared.
    pump_for(1000ms);
    EXPECT_EQ(other.requests(), std::vector<std::string> {});
    EXPECT_EQ(third.requests(), std::vector<std::string> {});
    EXPECT_EQ(log_count("blocked http://" + base), 1u) << log_text();
    EXPECT_EQ(log_count("blocked http://" + base3), 1u) << log_text();
}

// An empty list at the proxy means something only once the page has gone through its whole load,
// hence the wait for the rendered line first.
TEST_F(Confinement, TheProxyOfTheEnvironmentSeesNothing)
{
    page("index.html", "<button id=new-chat>新建对话</button>");
    load("/");
    ASSERT_TRUE(pump_until([&] { return log_count("workbench rendered") == 1; })) << log_text();
    EXPECT_EQ(proxy.requests(), std::vector<std::string> {});
}

// The page opens two pop-ups while it loads, without a click, and three more from buttons. The
// test goes through them in that order, so the recorded list first has to stay empty and then grow
// by exactly one per web address clicked.
TEST_F(Confinement, PopUpsOpenNoWindowAndOnlyClickedWebAddressesReachTheDesktop)
{
    RecordingListener other("127.0.0.2");
    std::string outside = "http://127.0.0.2:" + std::to_string(other.port()) + "/popup";
    std::string local = workbench_url("/local-popup");
    page("popups.html",
        "<style>button{display:block;width:200px;height:40px}</style>"
        "<button id=outside onclick=\"window.open('" + outside + "')\">o</button>"
        "<button id=local onclick=\"window.open('" + local + "')\">l</button>"
        "<button id=data onclick=\"window.open('data:text/html,hi')\">d</button>"
        "<script>window.open('http://127.0.0.2:1/unasked'); window.open('mailto:unasked@127.0.0.2');</script>");
    load("/popups.html");
    // Time for both unasked pop-ups to be dealt with; the second is a mail address, so the rule is
    // checked for more than http.
    pump_for(500ms);
    EXPECT_EQ(opener.opened(), std::vector<std::string> {}) << "no pop-up without a click";

    ASSERT_TRUE(click_element(t, "outside"));
    ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 1; })) << log_text();
    ASSERT_TRUE(click_element(t, "local"));
    ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 2; }));
    // The log names a data address by its type and size, not by its content: the body "hi" gives 2
    // bytes. Waiting for this line shows that the click was handled and refused, rather than
    // missed.
    ASSERT_TRUE(click_element(t, "data"));
    ASSERT_TRUE(pump_until([&] { return log_count("pop-up refused data: text/html, 2 bytes") == 1; })) << log_text();
    pump_for(500ms);
    // The whole list is compared, in click order, so the refused data address and the two unasked
    // pop-ups would show up here as extra entries.
    EXPECT_EQ(opener.opened(), (std::vector<std::string> { outside, local }));
    EXPECT_EQ(log_count("opened in the desktop: " + outside), 1u) << log_text();
    EXPECT_EQ(log_count("opened in the desktop: " + local), 1u) << log_text();
    EXPECT_EQ(t.current_uri(), workbench_url("/popups.html"));

    // The one window counted is the main window. The listener must be silent as well: the outside
    // address went to the desktop opener as text, and WebKit did not load it in a pop-up of its
    // own.
    EXPECT_EQ(test_support::shown_toplevel_windows(), 1);
    EXPECT_EQ(other.requests(), std::vector<std::string> {});
}

// A pop-up opened with an empty address cannot be judged when it opens. It has to wait, unseen,
// until the page gives it an address, and the same decision as for a direct pop-up is then made.
// Three kinds of address go through the same page, one per round.
TEST_F(Confinement, BlankPopUpsGoWhereTheirFirstAddressIsDecidedAndNeverShow)
{
    RecordingListener other("127.0.0.2");
    std::string outside_path = "/later-outside";
    std::string outside = "http://127.0.0.2:" + std::to_string(other.port()) + outside_path;
    std::string local = workbench_url("/later-local");
    // One round: the address the server hands to the page, and what has to come of it. The three
    // log lines differ from one another, so a count over the whole log is still 1 for each of
    // them.
    struct Case {
        std::string what;
        std::string address;  // where the page sends the pop-up after a round trip
        std::string line;     // the one log line it leaves
        bool opened;          // the desktop opener gets it
    };
    const Case cases[] = {
        { "workbench", local, "opened in the desktop: " + local, true },
        { "outside", outside, "opened in the desktop: " + outside, true },
        { "data", "data:text/html,secret", "pop-up refused data: text/html, 6 bytes", false },
    };
    // The address comes from the server, after the click's turn is over.
    page("blank.html",
        "<button id=open style='display:block;width:200px;height:40px'>o</button>"
        "<script>document.getElementById('open').onclick = () => {"
        " const w = window.open('');"
        " fetch('/target.txt', { cache: 'no-store' }).then(r => r.text()).then(a => setTimeout(() => { w.location = a; }, 300));"
        "};</script>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The opener keeps its calls across rounds, so they are cleared here; otherwise the second
        // round would begin with one address already recorded and the wait for a size of 1 would
        // end too early.
        opener.forget_calls();
        // The page asks for this file with no-store, so each round reads the address just written
        // and not a cached one from the round before.
        std::ofstream(site.path() / "target.txt") << c.address;
        load("/blank.html");
        auto& popups = *window::insides(*t.main_window()).popups;
        ASSERT_TRUE(click_element(t, "open"));
        ASSERT_TRUE(pump_until([&] { return log_count(c.line) == 1; })) << log_text();
        // The log line alone does not show that the waiting pop-up was let go. The count must
        // return to 0 as well, or pop-ups would pile up.
        ASSERT_TRUE(pump_until([&] { return popups.waiting() == 0; }));
        if (c.opened) {
            ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 1; }));
        }
        pump_for(500ms);
        // For a refused address the list must still be empty after the extra half second. For an
        // opened one it must hold that address once, not twice.
        EXPECT_EQ(opener.opened(), c.opened ? std::vector<std::string> { c.address } : std::vector<std::string> {});
        EXPECT_EQ(log_count(c.line), 1u) << log_text();
        // The data address has "secret" as its body. The log may state its 6 bytes but not the
        // text, since what a page puts in such an address can be private.
        EXPECT_EQ(log_text().find("secret"), std::string::npos) << log_text();
        EXPECT_EQ(t.current_uri(), workbench_url("/blank.html"));
        EXPECT_EQ(test_support::shown_toplevel_windows(), 1);
    }
    EXPECT_EQ(other.requests(), std::vector<std::string> {});
}

// The page keeps the pop-up it opened in a variable and never gives it an address. That variable
// lets the test ask, from the page's side, whether the pop-up was really closed and not merely
// forgotten by the window.
TEST_F(Confinement, ABlankPopUpThatGetsNoAddressIsDroppedAfterTheWait)
{
    page("blank.html",
        "<button id=open style='display:block;width:200px;height:40px' onclick=\"window.__popup = window.open('')\">o</button>");
    load("/blank.html");
    auto& popups = *window::insides(*t.main_window()).popups;
    ASSERT_TRUE(click_element(t, "open"));
    ASSERT_TRUE(pump_until([&] { return popups.waiting() == 1; }));
    EXPECT_EQ(test_support::shown_toplevel_windows(), 1);
    // The clock starts once the pop-up has been seen waiting, which can be a little after its 5
    // seconds began. The lower bound is therefore 4 s: it catches a pop-up dropped at once without
    // failing on that delay.
    auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump_until([&] { return log_count("pop-up dropped: no address within 5 s") == 1; })) << log_text();
    EXPECT_GE(std::chrono::steady_clock::now() - opened, 4s);
    ASSERT_TRUE(pump_until([&] { return popups.waiting() == 0; }));
    EXPECT_TRUE(pump_until([&] { return t.eval("window.__popup.closed") == "true"; }));
    EXPECT_EQ(opener.opened(), std::vector<std::string> {});
    EXPECT_EQ(test_support::shown_toplevel_windows(), 1);
}

// The pop-up has no address, but its page writes an image and a script into it, so it is alive
// while it waits. First its image request must be blocked like the window's own; then the pop-up
// must go when the window moves on, before its bridge calls could be taken for those of the
// program's page.
TEST_F(Confinement, ABlankPopUpKeepsTheRequestFilterAndGoesWithItsPage)
{
    RecordingListener other("127.0.0.2");
    std::string image = "http://127.0.0.2:" + std::to_string(other.port()) + "/from-popup.png";
    std::string own_page = t.app().asset_url("index.html");
    // The pop-up shares the window's message handlers: it calls the bridge
    // without end, and the window then goes to the program's own page,
    // whose calls the bridge answers.
    page("blank.html",
        "<button id=open style='display:block;width:200px;height:40px'>o</button>"
        "<script>document.getElementById('open').onclick = () => {"
        " const w = window.open('');"
        " w.document.write(\"<img src='" + image + "'><script>setInterval(() => { try {"
        " window.webkit.messageHandlers.__shell_bridge__.postMessage(JSON.stringify({ command: 'open_logs', args: null })).catch(() => {});"
        " } catch (e) {} }, 10);<\\/script>\");"
        " document.title = 'opened';"
        "};</script>");
    // In the page above, the inner closing script tag is written with a backslash. The HTML parser
    // would otherwise take it as the end of the outer script and cut the handler in two.
    load("/blank.html");
    ASSERT_TRUE(click_element(t, "open"));
    ASSERT_TRUE(pump_until([&] { return t.eval("document.title") == "\"opened\""; }));
    auto& popups = *window::insides(*t.main_window()).popups;
    // Written content is not an address: the pop-up still counts as waiting after its document has
    // been filled.
    EXPECT_EQ(popups.waiting(), 1u);
    // With a call every 10 ms the pop-up makes up to about 100 bridge calls in this second, and
    // its image has time to be asked for.
    pump_for(1000ms);
    EXPECT_EQ(other.requests(), std::vector<std::string> {});

    // The program does this navigation, not the page. A page cannot reach this address by itself,
    // so it has to be started from outside to bring about the moment when the bridge begins to
    // answer.
    t.main_window()->navigate(*url::parse(own_page));
    ASSERT_TRUE(t.wait_for_load());
    ASSERT_EQ(t.current_uri(), own_page);
    EXPECT_EQ(popups.waiting(), 0u);
    EXPECT_EQ(log_count("pop-up dropped: its page was left"), 1u) << log_text();
    // If the pop-up were still running, its timer would call some 200 times more in these two
    // seconds, now with the program's page in the window. An answered open_logs would show up as a
    // call to the opener.
    pump_for(2000ms);
    EXPECT_EQ(opener.opened(), std::vector<std::string> {}) << "a pop-up ran a command";
    EXPECT_EQ(test_support::shown_toplevel_windows(), 1);
}

// Four ways of moving without a click go in turn through the same window: frames, scripted mail
// links, a meta refresh and a redirect from the workbench. All must be refused with few log lines.
// A real click at the end shows that the refusals depend on the missing click and not on the
// address.
TEST_F(Confinement, FramesScriptsAndRedirectsOpenNothingOnTheirOwn)
{
    RecordingListener other("127.0.0.2");
    std::string base = "http://127.0.0.2:" + std::to_string(other.port());
    std::string frames;
    // Forty different addresses, more than the log budget lets through, so that both limits are
    // put to work: one line per address and a fixed number of lines per page.
    for (int i = 0; i < 40; ++i)
        frames += "<iframe src='" + base + "/frame" + std::to_string(i) + "'></iframe>";
    frames += "<iframe src='" + base + "/frame0'></iframe>"; // the same address again
    page("frames.html", frames);
    load("/frames.html");
    // Which frame is refused first does not matter, so the search ends at the common part of the
    // address.
    ASSERT_TRUE(pump_until([&] { return log_text().find("] refused " + base + "/frame") != std::string::npos; })) << log_text();
    pump_for(500ms);
    // Once per address, and only the page's budget of "refused" lines: the
    // other frames are counted, not written.
    std::size_t logged = 0;
    for (int i = 0; i < 40; ++i) {
        // The sum below holds only because log_count tells /frame1 from /frame10: a match on the
        // beginning of the line would count one line for several frames.
        EXPECT_LE(log_count("refused " + base + "/frame" + std::to_string(i)), 1u) << i;
        logged += log_count("refused " + base + "/frame" + std::to_string(i));
    }
    // The number must be met exactly. Fewer lines would mean that refusals go missing before the
    // budget is used up, more that the budget does not hold.
    EXPECT_EQ(logged, kestrum_desktop::PageLineBudget::lines_per_stretch) << log_text();

    // 40 scripted mail links, a meta refresh and a redirect: no click, nothing opens.
    page("mail.html", "<script>let n = 0; const go = () => { location = 'mailto:someone@127.0.0.2'; if (++n < 40) setTimeout(go, 20); }; go();</script>");
    load("/mail.html");
    // The mail page sets its address 40 times, 20 ms apart, which takes at least 780 ms; the wait
    // covers the whole run.
    pump_for(1500ms);
    page("refresh.html", "<meta http-equiv=refresh content='0;url=" + base + "/refresh'>");
    load("/refresh.html");
    pump_for(1000ms);
    // The page goes to the workbench's own address, which is allowed, and the server answers with
    // a redirect to the other host. The decision therefore has to be made again for the redirect's
    // target, not just for the address the page asked for.
    page("redirect.html", "<script>setTimeout(() => location = " + js_string(workbench_url("/redirect?to=" + base + "/redirected")) + ", 10)</script>");
    load("/redirect.html");
    pump_for(1000ms);
    EXPECT_EQ(opener.opened(), std::vector<std::string> {});
    // The mail address was tried 40 times and still leaves one line. These three lines appear
    // although the frames page had used up its own budget before them.
    EXPECT_EQ(log_count("refused mailto:someone@127.0.0.2"), 1u) << log_text();
    EXPECT_EQ(log_count("refused " + base + "/refresh"), 1u) << log_text();
    EXPECT_EQ(log_count("refused " + base + "/redirected"), 1u) << log_text();

    // A link the user clicks still reaches the desktop.
    page("link.html", "<a id=link href='" + base + "/clicked' style='display:block;width:200px;height:40px'>x</a>");
    load("/link.html");
    // The link has the same host and port as the refused frames; what is new is the user's click.
    // The listener stays silent even so, because the address goes to the desktop and the window
    // does not load it.
    ASSERT_TRUE(click_element(t, "link"));
    ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 1; }));
    EXPECT_EQ(opener.opened(), std::vector<std::string> { base + "/clicked" });
    EXPECT_EQ(log_count("opened in the desktop: " + base + "/clicked"), 1u) << log_text();
    EXPECT_EQ(other.requests(), std::vector<std::string> {});
}

namespace {

// What the hostile workbench sends for an attachment of `size` bytes.
std::string attachment_body(std::size_t size)
{
    // Byte i is (i * 7 + 13) % 251: 13, 20, 27 and so on, with byte 34 being 251 % 251 = 0. The
    // pattern repeats after 251 bytes, a prime, so a lost or doubled block of a usual buffer size
    // shifts the content and shows up in a comparison.
    std::string body;
    for (std::size_t i = 0; i < size; ++i)
        body += static_cast<char>((i * 7 + 13) % 251);
    return body;
}

// Where the desktop's trash keeps the file that was at `original` (its
// .trashinfo names the original path); empty when it holds none.
std::filesystem::path trashed(const std::filesystem::path& original)
{
    // Where GLib put the home trash: it reads the data folder once per process.
    std::filesystem::path trash = std::filesystem::path(g_get_user_data_dir()) / "Trash";
    // With the error code, opening a folder that does not exist gives an empty loop instead of an
    // exception, so a missing trash reads as "holds none".
    std::error_code error;
    for (const auto& info : std::filesystem::directory_iterator(trash / "info", error)) {
        std::string text = read_file(info.path());
        // The newlines on both sides make the path match as a whole line, not as part of a longer
        // one. The record keeps paths percent-encoded, so this comparison suits paths without
        // characters that need escaping. The trashed file's name is the record's name without its
        // last extension: thesis.odt.trashinfo belongs to files/thesis.odt.
        if (text.find("\nPath=" + original.string() + "\n") != std::string::npos)
            return trash / "files" / info.path().stem();
    }
    return {};
}

// The trash's records, for a failure message.
std::string trash_listing()
{
    std::string listing;
    std::error_code error;
    for (const auto& info : std::filesystem::directory_iterator(std::filesystem::path(g_get_user_data_dir()) / "Trash/info", error))
        listing += info.path().filename().string() + ": " + read_file(info.path()) + "\n";
    return listing;
}

// Sorted, because a directory is listed in no particular order. Hidden names are included, so a
// temporary file with a leading dot fails the comparisons made with this list. The folder must
// exist: without an error code the iterator throws.
std::vector<std::string> folder_entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Each round stops the download at two points where files could go wrong: while the user has not
// answered, and while half of the content has arrived. After that it lets the transfer end, or
// break, and compares the folder, the log line, the notice in the window and the trash.
TEST_F(Confinement, DownloadsAskWhereAndReplaceAFileOnlyWhenConfirmedAndComplete)
{
    // The rounds combine three choices; line and replaced are what must come of them. Replaced is
    // also true for a new file, where it means just that the content arrived.
    struct Case {
        std::string what;
        bool existing;                 // a file of that name is there already
        bool confirm;                  // the user picks it (else cancels)
        bool drop;                     // the server drops the connection half-way
        std::string line;              // the log line it leaves
        bool replaced;                 // the new content ends up in the file
    };
    const std::size_t size = 300000;
    const std::string old_content = "the user's own thesis\n";
    const Case cases[] = {
        { "new file, confirmed", false, true, false, "download saved ", true },
        { "existing file, cancelled", true, false, false, "download cancelled thesis.odt", false },
        { "existing file, confirmed", true, true, false, "download saved ", true },
        { "existing file, confirmed, connection dropped", true, true, true, "download failed: ", false },
        { "new file, connection dropped", false, true, true, "download failed: ", false },
    };
    page("index.html", "<p>workbench</p>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir downloads;
        auto target = downloads.path() / "thesis.odt";
        if (c.existing)
            std::ofstream(target) << old_content;
        // An empty optional stands for the user cancelling the dialog. With hold set, the answer
        // waits for release(), which gives the test a moment when the question is open.
        auto chooser = std::make_shared<AnsweringChooser>(c.confirm ? std::optional(target) : std::nullopt);
        chooser->hold = true;
        window::insides(*t.main_window()).downloads->set_chooser(chooser);
        load("/");
        // The log grows over all rounds and some lines recur. Searching from this offset finds the
        // lines of the present round and not those of an earlier one.
        auto before = log_text().size();

        // The release file lives in a folder of its own so that it does not turn up in the listing
        // of the download folder. The folder is new in each round, so the file cannot be there too
        // early.
        TempDir gate;
        auto release = gate.path() / "release";
        // A round either drops the connection or holds it until the release file appears. A
        // dropped one needs no hold, since the server ends it by itself.
        std::string address = "/attach?name=thesis.odt&size=" + std::to_string(size)
            + (c.drop ? "&drop=1" : "&hold=" + release.string());
        // The closing "; 0" makes the script's result a plain number instead of the assigned
        // address.
        t.eval("location = " + js_string(workbench_url(address)) + "; 0");
        ASSERT_TRUE(pump_until([&] { return chooser->asked == 1; })) << log_text();
        EXPECT_EQ(chooser->last_name, "thesis.odt");
        // Nothing is written before the user answers.
        EXPECT_EQ(folder_entries(downloads.path()), c.existing ? std::vector<std::string> { "thesis.odt" } : std::vector<std::string> {});
        chooser->release();
        // A cancelled round has no transfer to look at, and a dropped one has no lasting half-way
        // state, so just the confirmed, held rounds are checked in the middle. Writing the release
        // file then lets the server send the rest.
        if (c.confirm && !c.drop) {
            // Half the content is on its way: the old file is still whole.
            pump_for(500ms);
            if (c.existing)
                EXPECT_EQ(read_file(target), old_content);
            else
                EXPECT_FALSE(std::filesystem::exists(target));
            std::ofstream(release) << "go";
        }
        ASSERT_TRUE(pump_until([&] { return log_text().find("] " + c.line, before) != std::string::npos; })) << log_text();
        // The notice and the tidying up may come after the log line, so a moment passes before
        // both are looked at.
        pump_for(300ms);
        auto& notice = *window::insides(*t.main_window()).download_notice;
        auto notice_text = [&] { return std::string(gtk_label_get_text(GTK_LABEL(notice.label()))); };
        if (c.replaced) {
            // All 300000 bytes are compared with the pattern, not just the size. The log line must
            // then say which check was made, for example "(300000 bytes, the announced length; the
            // replaced file is in the trash)".
            EXPECT_EQ(read_file(target), attachment_body(size));
            // What was checked, and where the replaced file went.
            std::string saved_line = "] download saved " + target.string() + " (" + std::to_string(size)
                + " bytes, the announced length" + (c.existing ? "; the replaced file is in the trash" : "") + ")\n";
            EXPECT_NE(log_text().find(saved_line, before), std::string::npos) << log_text();
            if (c.existing) {
                // The old content must be found in the trash under the target's full path. The
                // path differs between rounds because the folder does, so an earlier round's
                // record cannot match.
                EXPECT_EQ(read_file(trashed(target)), old_content);
            }
            // The window says so, with a way to its folder.
            EXPECT_TRUE(gtk_widget_get_visible(notice.bar()));
            EXPECT_EQ(notice_text(), "已保存 thesis.odt");
            ASSERT_TRUE(gtk_widget_get_visible(notice.open_folder_button()));
            // Cleared first so that the list holds just what the button does: it must hand the
            // folder, not the saved file, to the desktop.
            opener.forget_calls();
            gtk_button_clicked(GTK_BUTTON(notice.open_folder_button()));
            EXPECT_TRUE(pump_until([&] { return opener.opened() == std::vector<std::string> { downloads.path().string() }; }));
        } else if (c.existing) {
            EXPECT_EQ(read_file(target), old_content);
        }
        if (c.drop) {
            // A failed one says why; there is no folder to open.
            EXPECT_TRUE(gtk_widget_get_visible(notice.bar()));
            // rfind with position 0 looks at the start of the text alone. The reason after the
            // prefix can vary and is not compared.
            EXPECT_EQ(notice_text().rfind("下载失败：", 0), 0u) << notice_text();
            EXPECT_FALSE(gtk_widget_get_visible(notice.open_folder_button()));
        }
        // No partial or temporary file is left behind.
        EXPECT_EQ(folder_entries(downloads.path()),
            c.existing || c.replaced ? std::vector<std::string> { "thesis.odt" } : std::vector<std::string> {});
        // A navigation that turns into a download must leave the workbench page where it was.
        EXPECT_EQ(t.current_uri(), workbench_url("/"));
    }
}

// Where the trash cannot take the file to replace (no trash on its file
// system, or none that can be made), neither file is lost: the finished one
// is saved beside it under a free name, and the window says so.
TEST_F(Confinement, AFileTheTrashCannotTakeIsKeptAndTheDownloadSavedBesideIt)
{
    // The trash cannot be made: a file stands where its folder would be.
    std::filesystem::path trash = std::filesystem::path(g_get_user_data_dir()) / "Trash";
    // The data folder may not exist yet, and opening a file for writing does not create its parent
    // folders.
    std::filesystem::create_directories(trash.parent_path());
    // Stops the test when there already is a trash: the next line would otherwise fail to put its
    // file there, and the clean-up below would work on something the test did not make.
    ASSERT_FALSE(std::filesystem::exists(trash)) << trash;
    std::ofstream(trash) << "not a folder";
    // A destructor is used because a failed ASSERT leaves the function at once. The blocking file
    // is then removed on that path too, and later uses of the trash are not affected.
    struct Restore {
        std::filesystem::path path;
        ~Restore() { std::filesystem::remove(path); }
    } restore { trash };

    const std::string old_content = "the user's own thesis\n";
    page("index.html", "<p>workbench</p>");
    TempDir downloads;
    auto target = downloads.path() / "thesis.odt";
    std::ofstream(target) << old_content;
    // The first free name is taken on purpose, so saving beside the target has to go on counting:
    // thesis (1).odt exists, and thesis (2).odt is next.
    std::ofstream(downloads.path() / "thesis (1).odt") << "an earlier copy";
    auto chooser = std::make_shared<AnsweringChooser>(target);
    window::insides(*t.main_window()).downloads->set_chooser(chooser);
    load("/");
    auto before = log_text().size();
    t.eval("location = " + js_string(workbench_url("/attach?name=thesis.odt&size=5000")) + "; 0");
    auto beside = downloads.path() / "thesis (2).odt";
    ASSERT_TRUE(pump_until([&] { return saved_count(beside) == 1; })) << log_text();
    // The text ends at the colon. What follows is the reason the trash gave, which depends on the
    // system and is left out of the comparison.
    std::string saved_line = "] download saved " + beside.string() + " (5000 bytes, the announced length; " + target.string()
        + " kept, the trash could not take it: ";
    EXPECT_NE(log_text().find(saved_line, before), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("] download failed", before), std::string::npos) << log_text();
    EXPECT_EQ(read_file(beside), attachment_body(5000));
    // Three files have to come out right: the new one whole, the one it should have replaced, and
    // the earlier copy whose name was in the way. The listing after them shows that nothing else
    // was left in the folder.
    EXPECT_EQ(read_file(target), old_content);
    EXPECT_EQ(read_file(downloads.path() / "thesis (1).odt"), "an earlier copy");
    EXPECT_EQ(folder_entries(downloads.path()), (std::vector<std::string> { "thesis (1).odt", "thesis (2).odt", "thesis.odt" }));
    pump_for(300ms);
    auto& notice = *window::insides(*t.main_window()).download_notice;
    EXPECT_TRUE(gtk_widget_get_visible(notice.bar()));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(notice.label())), "已另存为 thesis (2).odt：thesis.odt 无法移入回收站，已保留");
    EXPECT_TRUE(gtk_widget_get_visible(notice.open_folder_button()));
}

// Bodies cut short in ways a length cannot always show, each over a file the
// user chose to replace: the old file is never lost (still in place, or in
// the trash), and the log says what was checked.
TEST_F(Confinement, CutDownloadsNeverCostTheReplacedFile)
{
    // may_be_saved allows saving but does not demand it: for the first two cuts a failure is fine
    // as well. The last case, a dropped connection, must not be reported as saved.
    struct Case {
        std::string cut;       // how the server cuts the body
        bool may_be_saved;     // the window cannot tell it from a whole one
    };
    const Case cases[] = { { "&cut=chunked", true }, { "&cut=gzip", true }, { "&drop=1", false } };
    const std::string old_content = "the user's own thesis\n";
    page("index.html", "<p>workbench</p>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        TempDir downloads;
        auto target = downloads.path() / "thesis.odt";
        std::ofstream(target) << old_content;
        auto chooser = std::make_shared<AnsweringChooser>(target);
        window::insides(*t.main_window()).downloads->set_chooser(chooser);
        load("/");
        auto before = log_text().size();
        t.eval("location = " + js_string(workbench_url("/attach?name=thesis.odt&size=300000" + c.cut)) + "; 0");
        // Either ending is accepted here, so the wait looks for both lines. Which one came is
        // sorted out below.
        ASSERT_TRUE(pump_until([&] {
            std::string text = log_text().substr(before);
            return text.find("] download saved ") != std::string::npos || text.find("] download failed: ") != std::string::npos;
        })) << log_text();
        pump_for(300ms);
        std::string lines = log_text().substr(before);
        // Puts the round's log lines into the test report, so that it can be read there which way
        // WebKit took, even when the test passes.
        RecordProperty("log" + c.cut, lines);
        if (lines.find("] download saved ") != std::string::npos) {
            EXPECT_TRUE(c.may_be_saved) << lines;
            // A saved file whose length could not be compared must be logged as not checked. The
            // user's old file then has to be in the trash, since the new one may be incomplete.
            EXPECT_NE(lines.find("not checked; the replaced file is in the trash)\n"), std::string::npos) << lines;
            EXPECT_EQ(read_file(trashed(target)), old_content) << trash_listing();
        } else {
            EXPECT_EQ(read_file(target), old_content);
        }
        // One name in both outcomes: the old file still in place or the new one in its stead, and
        // no partial file beside it.
        EXPECT_EQ(folder_entries(downloads.path()), std::vector<std::string> { "thesis.odt" });
    }
}

// Names as long as the file system takes (255 bytes; 81 Chinese characters
// and an extension) save: the hidden name WebKit writes under fits too.
TEST_F(Confinement, DownloadsWithTheLongestNamesSave)
{
    // Each of these characters takes 3 bytes in UTF-8, so the name is 81 * 3 + 4 = 247 bytes long
    // although it has just 85 characters. The Latin name reaches the limit exactly, with 251 + 4 =
    // 255. Limits of this kind count bytes, which is what the second name tests.
    std::string chinese;
    for (int i = 0; i < 81; ++i)
        chinese += "字";
    const std::string names[] = { std::string(251, 'n') + ".bin", chinese + ".txt" };
    page("index.html", "<p>workbench</p>");
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        TempDir downloads;
        auto target = downloads.path() / name;
        auto chooser = std::make_shared<AnsweringChooser>(target);
        window::insides(*t.main_window()).downloads->set_chooser(chooser);
        load("/");
        // The server proposes a short name; the long one comes from the chooser's answer. What is
        // tested is thus the writing under that name, not the shortening of proposed names.
        t.eval("location = " + js_string(workbench_url("/attach?name=long.bin&size=5000")) + "; 0");
        ASSERT_TRUE(pump_until([&] { return saved_count(target) == 1; })) << log_text();
        EXPECT_EQ(read_file(target), attachment_body(5000));
        EXPECT_EQ(folder_entries(downloads.path()), std::vector<std::string> { name });
    }
}

// The dialog is always cancelled here, because the proposed name is what matters. A leading dot
// and path parts must go, and a name that is too long must be shortened without losing its
// extension.
TEST_F(Confinement, DownloadNamesFromThePageAreCleanedBeforeTheDialog)
{
    // Both sources of a name are covered: the link's download attribute and the server's header.
    // An empty offered stands for the server's case, where x.desktop is expected. The long name
    // has 304 bytes and is cut to 251 + 4 = 255.
    struct Case {
        std::string href;     // made on the workbench page
        std::string name;     // the page's download attribute
        std::string offered;  // what the dialog proposes
    };
    const Case cases[] = {
        { "blob", ".bashrc", "bashrc" },
        { "blob", "../x", "x" },
        { "blob", std::string(300, 'n') + ".txt", std::string(251, 'n') + ".txt" },
        { "attach", "", "" }, // the server's name, itself hostile
    };
    page("index.html", "<p>workbench</p>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href + " " + c.name);
        TempDir downloads;
        auto chooser = std::make_shared<AnsweringChooser>(std::nullopt);
        window::insides(*t.main_window()).downloads->set_chooser(chooser);
        load("/");
        // href holds script text, not an address: either an expression the page evaluates or a
        // quoted string. It can therefore be pasted unquoted into the script below.
        std::string href = c.href == "blob" ? "URL.createObjectURL(new Blob(['payload']))"
            : c.href == "data"              ? js_string("data:application/octet-stream,payload")
                                            : js_string(workbench_url("/attach?name=../../.config/autostart/x.desktop&size=10"));
        // A link of the page's, clicked by the user.
        t.eval("(() => { const a = document.createElement('a'); a.href = " + href + "; a.download = " + js_string(c.name)
            + "; a.style = 'position:fixed;inset:0;display:block'; document.body.append(a); })(); 0");
        // The link is stretched over the whole page, so the click hits it wherever it lands. It is
        // a real click of the first button, not one made by script.
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        ASSERT_TRUE(pump_until([&] { return chooser->asked == 1; })) << log_text();
        EXPECT_EQ(chooser->last_name, c.offered.empty() ? "x.desktop" : c.offered);
        // The cancelled line must carry the cleaned name too, so the page's raw text does not
        // reach the log by this way either.
        ASSERT_TRUE(pump_until([&] { return log_text().find("] download cancelled " + chooser->last_name + "\n") != std::string::npos; }))
            << log_text();
        EXPECT_EQ(folder_entries(downloads.path()), std::vector<std::string> {});
    }
}

// The chooser would answer with a file at once if it were asked. That it is not asked, and that
// its file does not appear, shows that the refusal comes before the dialog.
TEST_F(Confinement, DownloadsNotStartedByTheWorkbenchAreRefused)
{
    auto chooser = std::make_shared<AnsweringChooser>(home.path() / "refused.bin");
    window::insides(*t.main_window()).downloads->set_chooser(chooser);
    std::string attachment = workbench_url("/attach?name=refused.bin&size=10");
    // From the program's own page and from about:blank, neither the workbench.
    for (const char* start : { "splash", "about:blank" }) {
        SCOPED_TRACE(start);
        // The first round makes no navigation: it uses the page the window shows when the test
        // begins. The order of the two rounds matters for that reason.
        if (std::string(start) == "about:blank") {
            t.main_window()->navigate(*url::parse("about:blank"));
            ASSERT_TRUE(t.wait_for_load());
        }
        // Both rounds leave the same line, so the second has to search from here on to find its
        // own.
        auto before = log_text().size();
        t.eval("(() => { const a = document.createElement('a'); a.href = " + js_string(attachment)
            + "; a.download = 'x'; document.body.append(a); a.click(); })(); 0");
        // The logged address ends after /attach: the query with the name and the size is left out.
        // The newline in the search makes sure of that.
        ASSERT_TRUE(pump_until([&] {
            return log_text().find("] download refused http://127.0.0.1:" + std::to_string(workbench.port()) + "/attach\n", before)
                != std::string::npos;
        })) << log_text();
    }
    // A data address is never shown: a link to one without the download
    // attribute is refused as a navigation, even on the workbench.
    page("index.html", "<p>workbench</p>");
    load("/");
    // The body "payload" gives the 7 bytes of the log line. The link has no download attribute, so
    // it counts as going to the address, which is refused.
    t.eval("(() => { const a = document.createElement('a'); a.href = 'data:application/octet-stream,payload';"
           " document.body.append(a); a.click(); })(); 0");
    ASSERT_TRUE(pump_until([&] { return log_count("refused data: application/octet-stream, 7 bytes") == 1; })) << log_text();
    pump_for(500ms);
    EXPECT_EQ(chooser->asked, 0);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "refused.bin"));
    // The usual download folder is looked for as well: a refused download must not even create the
    // place where it would have gone.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Downloads"));
}

// The same content goes through three kinds of address: data, blob and the workbench's own file.
// Each must end in the dialog with the attribute's name, and then in a file with the same bytes,
// without being treated as a navigation on the way.
TEST_F(Confinement, LinksWithTheDownloadAttributeAreDownloadsOnTheWorkbench)
{
    // The quotes, braces, spaces and commas in this text would come out damaged if an address were
    // escaped or decoded wrongly, so the comparison at the end checks more than the transfer.
    const std::string content = "{\"flows\": [1, 2, 3]}";
    std::ofstream(site.path() / "flows.json") << content;
    struct Case {
        std::string what;
        std::string href;  // script text for the link's address
    };
    // Clicked by the user: what the page clicks on its own downloads nothing
    // (download_links_test.cpp).
    const Case cases[] = {
        { "data", "'data:application/json,' + encodeURIComponent(" + js_string(content) + ")" },
        { "blob", "URL.createObjectURL(new Blob([" + js_string(content) + "], { type: 'application/json' }))" },
        { "workbench", js_string(workbench_url("/flows.json")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir downloads;
        auto target = downloads.path() / "saved.json";
        auto chooser = std::make_shared<AnsweringChooser>(target);
        window::insides(*t.main_window()).downloads->set_chooser(chooser);
        page("links.html", "<a id=link style='display:block;width:200px;height:40px'>flows</a>"
                           "<script>const a = document.getElementById('link'); a.download = 'flows.json'; a.href = " + c.href + ";</script>");
        load("/links.html");
        // Taken after the page has loaded, so the search for a refusal below covers the click and
        // what follows from it.
        auto before = log_text().size();
        ASSERT_TRUE(click_element(t, "link"));
        ASSERT_TRUE(pump_until([&] { return chooser->asked == 1; })) << log_text();
        EXPECT_EQ(chooser->last_name, "flows.json");
        ASSERT_TRUE(pump_until([&] { return saved_count(target) == 1; })) << log_text();
        EXPECT_EQ(read_file(target), content);
        EXPECT_EQ(log_text().find("] refused", before), std::string::npos) << log_text();
        EXPECT_EQ(t.current_uri(), workbench_url("/links.html"));
    }
    EXPECT_EQ(opener.opened(), std::vector<std::string> {});
}

// The counterpart of the test before it: the same kind of link, clicked by the user, but without
// the attribute. The click alone must not turn a data address into a download.
TEST_F(Confinement, ADataLinkWithoutTheDownloadAttributeIsRefused)
{
    auto chooser = std::make_shared<AnsweringChooser>(home.path() / "refused.json");
    window::insides(*t.main_window()).downloads->set_chooser(chooser);
    page("links.html", "<a id=link href='data:application/json,%7B%7D' style='display:block;width:200px;height:40px'>flows</a>");
    load("/links.html");
    ASSERT_TRUE(click_element(t, "link"));
    // The size is that of the decoded body: %7B%7D is 6 characters in the address but 2 bytes,
    // "{}", once decoded.
    ASSERT_TRUE(pump_until([&] { return log_count("refused data: application/json, 2 bytes") == 1; })) << log_text();
    pump_for(500ms);
    EXPECT_EQ(chooser->asked, 0);
    EXPECT_EQ(t.current_uri(), workbench_url("/links.html"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "refused.json"));
}

// One dialog at a time: a second download is cancelled, not queued. Otherwise a page could line up
// dialogs for the user to work through.
TEST_F(Confinement, ADownloadWhileTheDialogIsOpenIsCancelled)
{
    TempDir downloads;
    auto chooser = std::make_shared<AnsweringChooser>(downloads.path() / "first.bin");
    chooser->hold = true;
    window::insides(*t.main_window()).downloads->set_chooser(chooser);
    page("index.html", "<style>a{display:block;width:200px;height:40px}</style>"
                       "<a id=first download href='/attach?size=10&name=first.bin'>1</a>"
                       "<a id=second download href='/attach?size=10&name=second.bin'>2</a>");
    load("/");
    ASSERT_TRUE(click_element(t, "first"));
    ASSERT_TRUE(pump_until([&] { return chooser->asked == 1; }));
    ASSERT_TRUE(click_element(t, "second"));
    ASSERT_TRUE(pump_until([&] { return log_count("download cancelled second.bin") == 1; })) << log_text();
    // Still 1, so the second download was cancelled without a question. The release that follows
    // shows that this did not disturb the first one, which is saved as usual.
    EXPECT_EQ(chooser->asked, 1);
    chooser->release();
    ASSERT_TRUE(pump_until([&] { return saved_count(downloads.path() / "first.bin") == 1; })) << log_text();
    EXPECT_EQ(folder_entries(downloads.path()), std::vector<std::string> { "first.bin" });
}

namespace {

// Every stock action of a menu, submenus included.
void collect_actions(WebKitContextMenu* menu, std::vector<WebKitContextMenuAction>& actions)
{
    // The list belongs to the menu and is read without being freed or changed. The results are
    // added to the vector, which the caller has to clear if it wants one menu alone.
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (webkit_context_menu_item_is_separator(item))
            continue;
        // An item with a submenu is recorded too, before its contents, so that a forbidden action
        // cannot hide in either place.
        actions.push_back(webkit_context_menu_item_get_stock_action(item));
        if (auto* submenu = webkit_context_menu_item_get_submenu(item))
            collect_actions(submenu, actions);
    }
}

// Sees the menu after the window's own handler and keeps it off the screen.
struct MenuSpy {
    // Counts the menus and keeps the actions of the latest one. The count is what a test waits
    // for, since a menu left with no items gives an empty list, just like no menu at all.
    int menus = 0;
    std::vector<WebKitContextMenuAction> actions;

    // Handlers of a signal run in the order they were connected, so this one, connected later,
    // gets the menu as the window's handler left it. Returning TRUE tells WebKit not to show it.
    // The function is called from C code, which an exception must not cross, hence noexcept. The
    // spy passed as data has to outlive the connection.
    static gboolean on_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) noexcept
    {
        auto* spy = static_cast<MenuSpy*>(data);
        ++spy->menus;
        spy->actions.clear();
        collect_actions(menu, spy->actions);
        return TRUE;
    }
};

bool has(const std::vector<WebKitContextMenuAction>& actions, WebKitContextMenuAction action)
{
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// The image is part of the page itself, so it needs no request. The page's style gives it a size
// that a click can hit.
const char* tiny_png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

} // namespace

// Checked from both sides: a list of actions that must be missing, and the window's own list of
// allowed ones, which everything left must be on. The second check also catches actions that
// neither the test nor its list of forbidden ones thought of.
TEST_F(Confinement, TheContextMenuKeepsEditingAndCopyingOnly)
{
    const WebKitContextMenuAction loads_or_navigates[] = {
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
        WEBKIT_CONTEXT_MENU_ACTION_CUSTOM,
    };
    // kept names the actions that must still be there; others may be offered if they are allowed.
    // For plain text nothing is demanded, as nothing is selected that could be copied.
    struct Case {
        std::string element;
        std::vector<WebKitContextMenuAction> kept;
    };
    const Case cases[] = {
        { "link", { WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD } },
        { "image", { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD } },
        { "field", { WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL } },
        { "text", {} },
    };
    page("menu.html", "<a id=link href='http://127.0.0.2:9/elsewhere' style='display:block;width:200px;height:30px'>a link</a>"
                      "<img id=image src='" + std::string(tiny_png) + "' style='display:block;width:60px;height:60px'>"
                      "<input id=field value='some text' style='display:block;width:200px;height:30px'>"
                      "<p id=text style='width:200px'>plain words</p>");
    // Back and Forward would be offered with a history behind the page.
    load("/menu.html");
    // The query makes this a different address, so it becomes a second history entry and Back has
    // somewhere to go.
    load("/menu.html?again");

    MenuSpy spy;
    auto spying = platform::connect(window::insides(*t.main_window()).web_view, "context-menu", &MenuSpy::on_menu, &spy);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // The spy counts over all cases, so each round waits for a number above the one it started
        // with.
        int before = spy.menus;
        // The last argument is the mouse button; button 3 opens the context menu.
        ASSERT_TRUE(click_element(t, c.element, 3));
        ASSERT_TRUE(pump_until([&] { return spy.menus > before; }));
        for (auto action : c.kept)
            EXPECT_TRUE(has(spy.actions, action)) << "missing " << action;
        for (auto action : loads_or_navigates)
            EXPECT_FALSE(has(spy.actions, action)) << "offered " << action;
        for (auto action : spy.actions)
            EXPECT_TRUE(kestrum_desktop::main_window_menu(false).contains(window::context_menu_action(action)))
                << "offered " << action;
    }
    // Cut before the spy goes out of scope, since the handler writes to it through a plain
    // pointer.
    spying.disconnect();
    EXPECT_EQ(opener.opened(), std::vector<std::string> {});
}

// Both values of the switch go through the same steps, so the test shows the item missing with "0"
// as well as present with "1".
TEST_F(Confinement, InspectElementOnlyWithTheDeveloperSwitch)
{
    page("menu.html", "<p id=text style='width:200px'>plain words</p>");
    for (const char* value : { "0", "1" }) {
        SCOPED_TRACE(value);
        EnvGuard devtools("KESTRUM_DEVTOOLS", value);
        // The window is made anew after the variable has been set, so that the switch is already
        // in place when the window sets itself up. The new window's content filter gets ready in
        // its own time and is waited for before a page is loaded.
        t.close_main_window();
        t.open_main_window();
        ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
        load("/menu.html");
        MenuSpy spy;
        auto spying = platform::connect(window::insides(*t.main_window()).web_view, "context-menu", &MenuSpy::on_menu, &spy);
        ASSERT_TRUE(click_element(t, "text", 3));
        ASSERT_TRUE(pump_until([&] { return spy.menus == 1; }));
        EXPECT_EQ(has(spy.actions, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT), std::string(value) == "1");
        // The menu item is one half; the WebKit setting behind it must follow the switch too, or
        // the tools could still be there without the item.
        EXPECT_EQ(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(window::insides(*t.main_window()).web_view)),
            std::string(value) == "1");
    }
}

TEST_F(Confinement, BridgeCallsRacingANavigationToTheProgramsOwnPageRunNoCommand)
{
    // The workbench floods the bridge with "open_logs" while it sends itself
    // to the program's own page: directly, through a redirect, or back
    // through the history. None of these leads there (WebKit keeps web pages
    // off the program's scheme; history steps only within the workbench),
    // and no command runs on the way.
    std::string own_page = t.app().asset_url("index.html");
    // Builds a page that calls the bridge from a timer, from both events fired on leaving, and
    // right after it sets off for the target. The calls thus fall before, during and after the
    // start of the navigation, when a wrong idea of which page is calling would do harm.
    auto racing_page = [&](const std::string& target) {
        return "<script>"
               "const channel = window.webkit.messageHandlers.__shell_bridge__;"
               "const call = () => { try { channel.postMessage(JSON.stringify({ command: 'open_logs', args: null })).catch(() => {}); } catch (e) {} };"
               "setInterval(() => { for (let i = 0; i < 20; ++i) call(); }, 0);"
               "addEventListener('pagehide', () => { for (let i = 0; i < 200; ++i) call(); });"
               "addEventListener('beforeunload', () => { for (let i = 0; i < 200; ++i) call(); });"
               "setTimeout(() => { " + target + "; for (let i = 0; i < 200; ++i) call(); }, 50);"
               "</script>";
    };
    page("direct.html", racing_page("location = " + js_string(own_page)));
    page("redirect.html", racing_page("location = " + js_string(workbench_url("/redirect?to=" + own_page))));
    page("history.html", racing_page("history.back()"));
    for (const char* start : { "/direct.html", "/redirect.html", "/history.html" }) {
        SCOPED_TRACE(start);
        // Each round starts from the program's own page, so history leads back to it.
        if (t.current_uri() != own_page) {
            // Without this step a round would start from the page of the round before, and
            // history.back() would lead there instead of to the program's own page.
            t.main_window()->navigate(*url::parse(own_page));
            EXPECT_TRUE(t.wait_for_load());
        }
        load(start);
        // The expected result is that the wait runs out: the window must not arrive at the
        // program's page within 2 seconds. Those seconds also give the flood of calls time to have
        // an effect.
        EXPECT_FALSE(pump_until([&] { return t.current_uri() == own_page; }, 2s));
    }
    EXPECT_NE(log_text().find("] history: not going to " + own_page), std::string::npos) << log_text();
    // A single answered call out of the flood would hand the log folder to the opener, so the
    // empty list covers all three rounds at once.
    ASSERT_EQ(opener.opened().size(), 0u) << "a command ran for the workbench";
    // The program's own page still gets its answers.
    if (t.current_uri() != own_page) {
        t.main_window()->navigate(*url::parse(own_page));
        ASSERT_TRUE(t.wait_for_load());
    }
    // The counter-check: the same command from the program's own page does open the folder.
    // Without it, a bridge that answers nobody would pass this test.
    t.eval("window.__SHELL__.invoke('open_logs', null); 0");
    ASSERT_TRUE(pump_until([&] { return opener.opened().size() == 1; }));
    EXPECT_EQ(opener.opened(), std::vector<std::string> { logs.path().string() });
}

// Works on menus built by hand, with no window or page, so that every kind of leftover can be
// placed where it is wanted: separators at both ends and next to each other, a submenu that is
// partly kept, one that ends up empty, and an item with an action of its own.
TEST(ContextMenuFilter, KeepsAllowedStockItemsAndTidiesSeparatorsAndSubmenus)
{
    auto item = [](WebKitContextMenuAction action) { return webkit_context_menu_item_new_from_stock_action(action); };
    auto submenu = [&](std::initializer_list<WebKitContextMenuAction> actions) {
        WebKitContextMenu* menu = webkit_context_menu_new();
        for (auto action : actions)
            webkit_context_menu_append(menu, item(action));
        return webkit_context_menu_item_new_with_submenu("sub", menu);
    };
    auto custom_action = platform::GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("custom", nullptr));

    auto owned_menu = platform::GObjectPtr<WebKitContextMenu>::adopt(webkit_context_menu_new());
    WebKitContextMenu* menu = owned_menu.get();
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(menu, item(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
    webkit_context_menu_append(menu, item(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK));
    webkit_context_menu_append(menu, item(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(menu, item(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK));
    webkit_context_menu_append(menu, item(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(menu, submenu({ WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW }));
    webkit_context_menu_append(menu, submenu({ WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_STOP }));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(custom_action.get()), "custom", nullptr));
    webkit_context_menu_append(menu, item(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());

    // Removal alone would leave: separator, copy link, two separators, the spelling submenu,
    // separator. Those at the ends must go and the pair must become one. The submenu of Reload and
    // Stop has nothing left and must go as a whole.
    window::keep_menu_items(menu, kestrum_desktop::main_window_menu(false));

    // What is left: copy link, a separator, the spelling submenu with its guess only.
    std::vector<std::string> shape;
    // Turns the menu into short texts, so that one comparison checks items, order and nesting: "-"
    // for a separator, the action's number for an item, and "sub:" with the numbers inside it for
    // a submenu.
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(node->data);
        if (webkit_context_menu_item_is_separator(entry)) {
            shape.push_back("-");
        } else if (auto* sub = webkit_context_menu_item_get_submenu(entry)) {
            std::string text = "sub:";
            for (GList* inner = webkit_context_menu_get_items(sub); inner; inner = inner->next)
                text += std::to_string(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(inner->data))) + ",";
            shape.push_back(text);
        } else {
            shape.push_back(std::to_string(webkit_context_menu_item_get_stock_action(entry)));
        }
    }
    EXPECT_EQ(shape, (std::vector<std::string> { std::to_string(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD), "-",
                         "sub:" + std::to_string(WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) + "," }));
    owned_menu.reset();
    custom_action.reset();

    // With the developer switch, Inspect Element stays.
    auto developer = platform::GObjectPtr<WebKitContextMenu>::adopt(webkit_context_menu_new());
    webkit_context_menu_append(developer.get(), item(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
    window::keep_menu_items(developer.get(), kestrum_desktop::main_window_menu(true));
    EXPECT_EQ(webkit_context_menu_get_n_items(developer.get()), 1u);
}

// The window is closed at two moments: while the dialog still waits for its answer, and while half
// of the content has been written. In both, the file that was to be replaced must be untouched and
// nothing may lie beside it.
TEST_F(Confinement, ClosingTheWindowMidDownloadLeavesNoFile)
{
    page("index.html", "<p>workbench</p>");
    TempDir downloads;
    std::ofstream(downloads.path() / "kept.bin") << "old";
    TempDir gate;
    for (bool answered : { false, true }) {
        SCOPED_TRACE(answered ? "writing" : "dialog open");
        auto chooser = std::make_shared<AnsweringChooser>(downloads.path() / "kept.bin");
        // Held in the first round and not released, so the window closes under an open question.
        // In the second the answer comes at once and writing can begin.
        chooser->hold = !answered;
        window::insides(*t.main_window()).downloads->set_chooser(chooser);
        load("/");
        // The server sends half and then waits for a file that never comes.
        t.eval("location = " + js_string(workbench_url("/attach?name=kept.bin&size=100000&hold=" + (gate.path() / "never").string())) + "; 0");
        ASSERT_TRUE(pump_until([&] { return chooser->asked == 1; }));
        // Gives the second round time to receive its half. The server then waits for a file that
        // is not created, so the download cannot finish before the window closes.
        pump_for(500ms);
        t.close_main_window();
        pump_for(500ms);
        EXPECT_EQ(folder_entries(downloads.path()), std::vector<std::string> { "kept.bin" });
        EXPECT_EQ(read_file(downloads.path() / "kept.bin"), "old");
        // Opened again for the next round, which starts by setting a chooser on the new window;
        // the old one belonged to the closed window.
        t.open_main_window();
        ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
    }
}

namespace {

// The save dialog on screen, if any: without a portal, GTK's own.
GtkFileChooserDialog* open_save_dialog()
{
    // Looks through the toplevel windows for a visible dialog and returns a null pointer when
    // there is none. The pointer is borrowed from GTK and is of no use once the dialog has been
    // closed.
    GtkFileChooserDialog* found = nullptr;
    for (GtkWindow* window : test_support::toplevel_windows())
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            found = GTK_FILE_CHOOSER_DIALOG(window);
    return found;
}

} // namespace

TEST_F(Confinement, TheDesktopSaveDialogAsksWithTheCleanedNameAndSaves)
{
    // GTK's file chooser keeps buffers of its own, on its own threads, to
    // the end of the process; allocated inside GLib, which keeps no frame
    // pointers, they cannot be told from anything else by a suppression.
    // Every other test of this program is still checked for leaks.
    real_file_chooser_used = true;
    page("index.html", "<a id=link download=.profile style='position:fixed;inset:0;display:block'>profile</a>"
                       "<script>document.getElementById('link').href = URL.createObjectURL(new Blob(['from the workbench']));</script>");
    load("/");
    TempDir downloads;
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    GtkFileChooserDialog* dialog = nullptr;
    // The lambda stores the dialog as it finds it, so the pointer is set when the wait succeeds.
    ASSERT_TRUE(pump_until([&] { return (dialog = open_save_dialog()) != nullptr; })) << log_text();
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
    // GTK returns a copy of the name that the caller must free; the holder does so.
    platform::GCharHolder name(gtk_file_chooser_get_current_name(chooser));
    EXPECT_STREQ(name.get(), "profile");
    // The dialog shows the folder once it has read it.
    std::string folder;
    // The result of this wait is not checked: if it runs out, the folder stays empty and the
    // comparison after it reports that.
    pump_until([&] {
        platform::GCharHolder current(gtk_file_chooser_get_current_folder(chooser));
        folder = current ? current.get() : "";
        return !folder.empty();
    });
    EXPECT_EQ(folder, window::default_download_folder().string());

    // GTK's path bar aborts when its folder changes while the icon lookups
    // of the first one are still under way: they get time to end.
    pump_for(500ms);
    // The test's own folder and a new name replace what the dialog proposed, as a user might do.
    // The file must end up where the dialog says at the end, not where it opened.
    gtk_file_chooser_set_current_folder(chooser, downloads.path().c_str());
    gtk_file_chooser_set_current_name(chooser, "profile.txt");
    pump_for(200ms);
    // Answers the dialog by its response instead of a click on its button, so the test does not
    // depend on where the button is.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto saved = downloads.path() / "profile.txt";
    ASSERT_TRUE(pump_until([&] { return saved_count(saved) == 1; })) << log_text();
    EXPECT_EQ(read_file(saved), "from the workbench");
    EXPECT_EQ(folder_entries(downloads.path()), std::vector<std::string> { "profile.txt" });
    EXPECT_EQ(open_save_dialog(), nullptr);
}

// An export as pages make them (a Blob, a temporary download link clicked
// in the click's handler, its address revoked at once), saved through the
// desktop's dialog while the user takes a moment: every byte arrives.
TEST_F(Confinement, AnExportSavedInTheDesktopDialogArrivesWhole)
{
    real_file_chooser_used = true; // see above
    // Eight million bytes, large enough that the transfer is not over in one small piece. The page
    // fills them with the pattern of attachment_body, so a gap or a shift can be found.
    const std::size_t size = 8'000'000;
    page("export.html", "<button id=export style='position:fixed;inset:0'>export</button><script>"
                        "document.getElementById('export').onclick = () => {"
                        "  const bytes = new Uint8Array(" + std::to_string(size) + ");"
                        "  for (let i = 0; i < bytes.length; ++i) bytes[i] = (i * 7 + 13) % 251;"
                        "  const a = document.createElement('a');"
                        "  a.href = URL.createObjectURL(new Blob([bytes]));"
                        "  a.download = 'model.bin';"
                        "  document.body.appendChild(a);"
                        "  a.click();"
                        "  URL.revokeObjectURL(a.href);"
                        "  a.remove();"
                        "};</script>");
    load("/export.html");
    TempDir downloads;
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    GtkFileChooserDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = open_save_dialog()) != nullptr; })) << log_text();
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    platform::GCharHolder name(gtk_file_chooser_get_current_name(chooser));
    EXPECT_STREQ(name.get(), "model.bin");
    // As in the test above: the first folder's icons are looked up first.
    pump_for(1s);
    gtk_file_chooser_set_current_folder(chooser, downloads.path().c_str());
    pump_for(200ms);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto saved = downloads.path() / "model.bin";
    ASSERT_TRUE(pump_until([&] { return saved_count(saved) == 1; })) << log_text();
    std::string bytes = read_file(saved);
    // An ASSERT, because the loop below reads up to size and would run past the end of a shorter
    // file.
    ASSERT_EQ(bytes.size(), size);
    std::size_t wrong = 0;
    // The cast is needed where char is signed: values from 128 to 250 would otherwise read as
    // negative and count as wrong. The differences are summed up so that a broken file gives one
    // failure and not millions.
    for (std::size_t i = 0; i < size; ++i)
        wrong += static_cast<unsigned char>(bytes[i]) != (i * 7 + 13) % 251 ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(log_text().find("] download failed"), std::string::npos) << log_text();
    EXPECT_EQ(folder_entries(downloads.path()), std::vector<std::string> { "model.bin" });
}

// The save dialog is modal: the window's close keys reach it, not the
// window. Pressed in it, they cancel it and close the window, as they would
// without it (a page that raises the dialog again and again cannot keep the
// user in).
TEST_F(Confinement, TheCloseKeysInTheSaveDialogCancelItAndCloseTheWindow)
{
    real_file_chooser_used = true; // see above
    page("links.html", "<a id=link download=notes.txt style='display:block;width:200px;height:40px'>notes</a>"
                       "<script>document.getElementById('link').href = URL.createObjectURL(new Blob(['notes']));</script>");
    // Each key gets a fresh window and a fresh dialog, because a working key closes both.
    for (const char* key : { "ctrl+q", "ctrl+w" }) {
        SCOPED_TRACE(key);
        load("/links.html");
        auto before = log_text().size();
        ASSERT_TRUE(click_element(t, "link"));
        GtkFileChooserDialog* dialog = nullptr;
        ASSERT_TRUE(pump_until([&] { return (dialog = open_save_dialog()) != nullptr; })) << log_text();
        // Its folder read, as a user would see it.
        pump_for(500ms);
        // The key goes to the dialog, not to the main window, since that is where the keyboard is
        // while a modal dialog is open.
        ASSERT_TRUE(type_into(GTK_WINDOW(dialog), { key }));
        // The window is gone when the test can no longer get at it. The dialog must be gone too,
        // and the cancelled line shows that the download was ended properly and not left hanging.
        EXPECT_TRUE(pump_until([&] { return t.main_window() == nullptr; }));
        EXPECT_EQ(open_save_dialog(), nullptr);
        EXPECT_NE(log_text().find("] download cancelled notes.txt\n", before), std::string::npos) << log_text();
        // Needed just when the key did not close the window: the failure is already recorded, and
        // the next round still has to start from a closed one.
        if (t.main_window())
            t.close_main_window();
        pump_for(200ms);
        t.open_main_window();
        ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
    }
}

// The leak checker asks this at exit, when the program is built with it.
extern "C" int __lsan_is_turned_off()
{
    // LeakSanitizer skips its check when this is not 0. The answer holds for the whole process and
    // the flag is not set back, so it is the separate process per test that keeps the check
    // working for the tests without a real dialog.
    return real_file_chooser_used ? 1 : 0;
}
