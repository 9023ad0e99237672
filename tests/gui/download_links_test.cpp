// Links with the download attribute on the workbench, in real WebKit: each
// activation of the user's starts one download, a click the page makes on
// its own none; exports of any size save whole; a data address's bytes come
// as a blob the page makes of them (or, where the page cannot read them, are
// decoded off the UI thread), refused beyond the window's limit.

#include "confined_window.h"
#include "harness.h"
#include "ui_stall.h"
#include "user_activations.h"
#include "window_input.h"

#include "window/window_insides.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/times.h"
#include "support/proc_reading.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kestrum_test;
using test_support::read_file;
using test_support::TempDir;

namespace {

class DownloadLinks : public ConfinedWindow {
protected:
    window::WindowDownloads& downloads() { return *window::insides(*t.main_window()).downloads; }
    std::shared_ptr<AnsweringChooser> answering(std::optional<std::filesystem::path> answer)
    {
        auto chooser = std::make_shared<AnsweringChooser>(std::move(answer));
        downloads().set_chooser(chooser);
        return chooser;
    }
    std::string notice_text() { return gtk_label_get_text(GTK_LABEL(window::insides(*t.main_window()).download_notice->label())); }

    TempDir downloaded;
};

const std::string json = "{\"flows\": [1, 2, 3]}";
// The link's address, as page script.
const std::string data_href = "'data:application/json,' + encodeURIComponent(" + js_string(json) + ")";
const std::string blob_href = "URL.createObjectURL(new Blob([" + js_string(json) + "], { type: 'application/json' }))";

// The download link `t` to `href`.
std::string download_link(const std::string& href)
{
    return "<a id=t download=flows.json>flows</a><script>document.getElementById('t').href = " + href + ";</script>";
}

// The bytes the pages below make: (i * 7 + 13) % 251 for each i.
std::string made_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 13) % 251);
    return bytes;
}

// Page script for a data address of `size` such bytes, percent-encoded or
// in base64.
std::string made_data_href(std::size_t size, bool base64)
{
    std::string bytes = "const bytes = []; for (let i = 0; i < " + std::to_string(size) + "; ++i) bytes.push((i * 7 + 13) % 251);";
    if (base64)
        return "(() => { " + bytes + " return 'data:application/octet-stream;base64,' + btoa(bytes.map((b) => String.fromCharCode(b)).join('')); })()";
    return "(() => { " + bytes + " return 'data:application/octet-stream,' + bytes.map((b) => '%' + b.toString(16).padStart(2, '0')).join(''); })()";
}

// The download link `link` to `href`, filling the window.
std::string link_page(const std::string& href)
{
    return "<a id=link download=big.bin style='position:fixed;inset:0;display:block'>big</a>"
           "<script>document.getElementById('link').href = " + href + ";</script>";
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
    open_window([](window::WindowSettings& settings) { settings.one_save_dialog_at_a_time = false; });
    struct Kind {
        std::string name;
        std::string href;
    };
    const Kind kinds[] = { { "data link", data_href }, { "blob link", blob_href } };
    const auto activations = ordinary_activations(t, 3);
    int pages = 0;
    for (const auto& kind : kinds) {
        for (const auto& activation : activations) {
            SCOPED_TRACE(activation.name + " on a " + kind.name);
            std::ofstream(site.path() / "activation.html") << activation_page(download_link(kind.href), activation);
            load("/activation.html?" + std::to_string(++pages));
            auto chooser = answering(std::nullopt);
            for (int round = 1; round <= 2; ++round) {
                ASSERT_TRUE(activation.activate());
                EXPECT_TRUE(pump_until([&] { return chooser->asked >= round; }, 5s)) << log_text();
                // Each dialog its own: a second download of the activation,
                // the handler's clicks included, would ask again.
                pump_for(700ms);
                EXPECT_EQ(chooser->asked, round);
            }
            EXPECT_EQ(chooser->last_name, "flows.json");
            EXPECT_EQ(t.current_uri(), workbench_url("/activation.html?" + std::to_string(pages)));
        }
    }
}

// A page that clicks its download links on its own, again and again (timers,
// dispatched clicks, a script run in it, which WebKit runs as the user's
// gesture): no dialog, no download, the page stays, one line. The user's
// own click downloads once, and the page's clicks after it nothing.
//
// WebKit drops a navigation still waiting for the window's answer as soon
// as the page starts another, so a page that clicks in the tasks right
// after the user's click takes the user's download away, whatever the
// window answers. This page stops clicking at the user's press and starts
// again once the user's download is saved.
TEST_F(DownloadLinks, ClicksThePageMakesOnItsOwnDownloadNothing)
{
    std::ofstream(site.path() / "flows.json") << json;
    page("hostile.html",
        "<style>a{display:block;width:200px;height:40px}</style>"
        "<a id=data download=flows.json>data</a><a id=blob download=flows.json>blob</a>"
        "<a id=wb download=flows.json href='/flows.json'>workbench</a><script>"
        "document.getElementById('data').href = " + data_href + ";"
        "document.getElementById('blob').href = " + blob_href + ";"
        "let clicked = 0;"
        "const every = (ms, click) => setInterval(() => { ++clicked; click(); }, ms);"
        "const startClicking = () => ["
        "  every(100, () => document.getElementById('data').click()),"
        "  every(150, () => document.getElementById('blob').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))),"
        "  every(200, () => document.getElementById('wb').click())];"
        "let timers = startClicking();"
        "addEventListener('mousedown', (event) => { if (event.isTrusted) { timers.forEach(clearInterval); timers = []; } }, true);"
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

    // The user's click, and then the page's again.
    ASSERT_TRUE(click_element(t, "data"));
    ASSERT_TRUE(pump_until([&] { return log_text().find("] download saved " + target.string() + " (") != std::string::npos; }))
        << log_text();
    EXPECT_EQ(t.eval("clicked = 0; timers = startClicking(); 0"), "0");
    EXPECT_TRUE(pump_until([&] { return t.eval("clicked >= 12") == "true"; }));
    pump_for(1500ms);
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(read_file(target), json);
    EXPECT_EQ(log_text().find("] download cancelled"), std::string::npos) << log_text();
    EXPECT_EQ(t.current_uri(), workbench_url("/hostile.html"));
}

// Under a limit of 64 KiB: a data address of exactly 64 KiB saves its bytes
// (percent-encoded and in base64), one of a byte more is refused with a
// notice saying why, and one that does not decode fails.
TEST_F(DownloadLinks, ADataLinkUpToTheLimitSavesAndOneBeyondItIsRefused)
{
    const std::size_t limit = 64 * 1024;
    t.close_main_window();
    open_window([&](window::WindowSettings& settings) { settings.data_download_limit = limit; });
    enum class End { saved, refused, failed };
    struct Case {
        std::string what;
        std::string href;
        std::size_t size;
        End end;
    };
    const Case cases[] = {
        { "percent-encoded, at the limit", made_data_href(limit, false), limit, End::saved },
        { "base64, at the limit", made_data_href(limit, true), limit, End::saved },
        { "percent-encoded, a byte over", made_data_href(limit + 1, false), limit + 1, End::refused },
        { "base64, a byte over", made_data_href(limit + 1, true), limit + 1, End::refused },
        { "base64 that does not decode", js_string("data:application/octet-stream;base64,YQ="), 0, End::failed },
    };
    int pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        auto target = folder.path() / "big.bin";
        auto chooser = answering(target);
        page("big.html", link_page(c.href));
        load("/big.html?" + std::to_string(++pages));
        auto before = log_text().size();
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        const std::string line = c.end == End::saved ? "] download saved " + target.string() + " (" + std::to_string(c.size) + " bytes, the decoded length)\n"
            : c.end == End::refused                  ? "] download refused big.bin: its data address holds more than 64 KiB\n"
                                                     : "] download failed: the data address of big.bin does not decode\n";
        ASSERT_TRUE(pump_until([&] { return log_text().find(line, before) != std::string::npos; })) << log_text().substr(before);
        pump_for(200ms);
        auto& notice = *window::insides(*t.main_window()).download_notice;
        EXPECT_TRUE(gtk_widget_get_visible(notice.bar()));
        if (c.end == End::saved) {
            EXPECT_EQ(chooser->asked, 1);
            EXPECT_EQ(read_file(target), made_bytes(c.size));
            EXPECT_EQ(notice_text(), "已保存 big.bin");
        } else {
            EXPECT_EQ(chooser->asked, 0);
            EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
            EXPECT_EQ(notice_text(), c.end == End::refused ? "未保存 big.bin：大小超过 64 KiB 上限"
                                                           : "下载失败：the data address of big.bin does not decode");
            EXPECT_FALSE(gtk_widget_get_visible(notice.open_folder_button()));
        }
        EXPECT_EQ(log_text().find("] refused", before), std::string::npos) << log_text().substr(before);
        EXPECT_EQ(t.current_uri(), workbench_url("/big.html?" + std::to_string(pages)));
    }
}

// A data address of 45 MB in base64 (60 MB of text) that the page cannot
// read, its last symbol not base64: the window decodes it itself, and while
// it does, the UI thread keeps answering its timer, its longest gap far
// below the time the decoding takes; then it says why nothing was saved.
TEST_F(DownloadLinks, ALargeDataLinkIsDecodedWhileTheWindowKeepsAnswering)
{
    page("large.html", link_page("'data:application/octet-stream;base64,' + 'QUJD'.repeat(15000000) + '*'"));
    load("/large.html");
    auto chooser = answering(downloaded.path() / "large.bin");
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return downloads().decoding_data() || log_text().find("] download failed") != std::string::npos; }, 30s))
        << log_text();
    ASSERT_TRUE(downloads().decoding_data()) << "decoded before the UI thread could look";
    UiStallMeter meter;
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump_until([&] { return !downloads().decoding_data(); }, 60s)) << log_text();
    auto decoding = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    auto longest = meter.longest();
    RecordProperty("decoding_ms", static_cast<int>(decoding.count()));
    RecordProperty("longest_gap_ms", static_cast<int>(longest.count()));
    EXPECT_LT(longest * 4, decoding) << "the longest gap was " << longest.count() << " ms of " << decoding.count() << " ms";
    EXPECT_TRUE(pump_until([&] { return log_text().find("] download failed: the data address of big.bin does not decode\n") != std::string::npos; }))
        << log_text();
    EXPECT_EQ(chooser->asked, 0);
    EXPECT_TRUE(std::filesystem::is_empty(downloaded.path()));
}

// The window closes while a data address is decoded, or while the save
// dialog asks about a large data link: nothing is written, and the next
// window downloads as before.
TEST_F(DownloadLinks, ClosingTheWindowWhileADataLinkIsDecodedLeavesNoFile)
{
    page("unreadable.html", link_page("'data:application/octet-stream;base64,' + 'QUJD'.repeat(15000000) + '*'"));
    page("large.html", link_page("'data:application/octet-stream;base64,' + 'QUJD'.repeat(15000000)"));
    page("small.html", link_page(made_data_href(1000, true)));
    for (bool asking : { false, true }) {
        SCOPED_TRACE(asking ? "asking" : "decoding");
        load(asking ? "/large.html" : "/unreadable.html");
        auto chooser = answering(downloaded.path() / "big.bin");
        chooser->hold = asking;
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        ASSERT_TRUE(pump_until([&] { return downloads().decoding_data() || chooser->asked > 0; }, 30s)) << log_text();
        t.close_main_window();
        pump_for(1s);
        EXPECT_EQ(chooser->asked, asking ? 1 : 0);
        EXPECT_TRUE(std::filesystem::is_empty(downloaded.path()));
        open_window();
    }
    load("/small.html");
    auto chooser = answering(downloaded.path() / "big.bin");
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return log_text().find("] download saved " + (downloaded.path() / "big.bin").string() + " (1000 bytes") != std::string::npos; }))
        << log_text();
    EXPECT_EQ(read_file(downloaded.path() / "big.bin"), made_bytes(1000));
}

// Data exports under the real limit of 64 MiB, in base64 (85 MiB of text
// at the limit, more than WebKit passes on as an address): 60 MB and
// exactly 64 MiB save every byte, the program's peak memory growing by less
// than three times the data; a byte more is refused, and the notice says
// why.
TEST_F(DownloadLinks, DataExportsUpToTheLimitSaveAndOneBeyondItIsRefused)
{
    const std::size_t limit = 64 * 1024 * 1024;
    const std::size_t triples_at_limit = limit / 3; // and one byte more
    struct Case {
        std::string what;
        std::string href;
        std::size_t size;
        std::string bytes_end; // after the repeated "ABC"
    };
    const Case cases[] = {
        { "60 MB", "'QUJD'.repeat(20000000)", 60'000'000, "" },
        { "at the limit", "'QUJD'.repeat(" + std::to_string(triples_at_limit) + ") + 'QQ=='", limit, "A" },
        { "a byte over", "'QUJD'.repeat(" + std::to_string(triples_at_limit) + ") + 'QUI='", limit + 1, "AB" },
    };
    int pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        auto target = folder.path() / "big.bin";
        // Made at the click, as exports are: a link under the pointer
        // would hand its whole address to the window as it is hovered.
        page("export.html", "<button id=export style='position:fixed;inset:0'>export</button><script>"
                            "document.getElementById('export').onclick = () => {"
                            "  const a = document.createElement('a');"
                            "  a.href = 'data:application/octet-stream;base64,' + " + c.href + ";"
                            "  a.download = 'big.bin';"
                            "  document.body.appendChild(a);"
                            "  a.click();"
                            "  a.remove();"
                            "};</script>");
        load("/export.html?" + std::to_string(++pages));
        auto chooser = answering(target);
        auto before = log_text().size();
        test_support::reset_peak_resident();
        long peak_before = test_support::peak_resident_kib();
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        bool saves = c.size <= limit;
        const std::string line = saves ? "] download saved " + target.string() + " (" + std::to_string(c.size) + " bytes, the decoded length)\n"
                                       : "] download refused big.bin: its data address holds more than 64 MiB\n";
        ASSERT_TRUE(pump_until([&] { return log_text().find(line, before) != std::string::npos; }, 60s)) << log_text().substr(before);
        long growth_kib = test_support::peak_resident_kib() - peak_before;
        RecordProperty("peak_growth_kib_" + std::to_string(pages), static_cast<int>(growth_kib));
        pump_for(200ms);
        if (saves) {
            EXPECT_LT(growth_kib * 1024, static_cast<long>(3 * c.size)) << growth_kib << " KiB more at the peak";
            EXPECT_EQ(chooser->asked, 1);
            std::string bytes = read_file(target);
            EXPECT_EQ(bytes.size(), c.size);
            EXPECT_TRUE(bytes == test_support::times("ABC", c.size / 3) + c.bytes_end) << "the bytes differ";
            EXPECT_EQ(notice_text(), "已保存 big.bin");
        } else {
            EXPECT_EQ(chooser->asked, 0);
            EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
            EXPECT_EQ(notice_text(), "未保存 big.bin：大小超过 64 MiB 上限");
        }
        EXPECT_EQ(log_text().find("] download failed", before), std::string::npos) << log_text().substr(before);
        EXPECT_EQ(t.current_uri(), workbench_url("/export.html?" + std::to_string(pages)));
    }
}

namespace {

// An export as pages make them: a button filling the window whose click
// handler makes a Blob of `size` bytes, clicks a temporary download link to
// it and, with `revoke`, revokes the address at once.
std::string blob_export_page(std::size_t size, bool revoke)
{
    return "<button id=export style='position:fixed;inset:0'>export</button><script>"
           "document.getElementById('export').onclick = () => {"
           "  const bytes = new Uint8Array(" + std::to_string(size) + ");"
           "  for (let i = 0; i < bytes.length; ++i) bytes[i] = (i * 7 + 13) % 251;"
           "  const a = document.createElement('a');"
           "  a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));"
           "  a.download = 'model.bin';"
           "  document.body.appendChild(a);"
           "  a.click();"
           + std::string(revoke ? "  URL.revokeObjectURL(a.href);" : "") +
           "  a.remove();"
           "};</script>";
}

} // namespace

// Exports as pages make them, answered after a moment as a user would: each
// asks once and saves every byte, also when the page revoked the blob's
// address right after its click. The same export started by the page on
// its own (a timer) asks nothing.
TEST_F(DownloadLinks, BlobExportsOfAnySizeSaveWhole)
{
    struct Case {
        std::size_t size;
        bool revoke;
    };
    const Case cases[] = { { 1'000'000, true }, { 8'000'000, true }, { 40'000'000, false }, { 40'000'000, true } };
    int pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.revoke ? " bytes, revoked at once" : " bytes"));
        TempDir folder;
        auto target = folder.path() / "model.bin";
        page("export.html", blob_export_page(c.size, c.revoke));
        load("/export.html?" + std::to_string(++pages));
        auto chooser = answering(target);
        chooser->hold = true;
        auto before = log_text().size();
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        ASSERT_TRUE(pump_until([&] { return chooser->asked == 1; })) << log_text().substr(before);
        EXPECT_EQ(chooser->last_name, "model.bin");
        pump_for(1s);
        chooser->release();
        const std::string saved = "] download saved " + target.string() + " (" + std::to_string(c.size) + " bytes, the announced length)\n";
        ASSERT_TRUE(pump_until([&] { return log_text().find(saved, before) != std::string::npos; }, 30s)) << log_text().substr(before);
        EXPECT_EQ(read_file(target), made_bytes(c.size));
        EXPECT_EQ(chooser->asked, 1);
        EXPECT_EQ(log_text().find("] download failed", before), std::string::npos) << log_text().substr(before);
        EXPECT_EQ(notice_text(), "已保存 model.bin");
        EXPECT_EQ(t.current_uri(), workbench_url("/export.html?" + std::to_string(pages)));
    }

    // The page runs its export from a timer: no click of the user's.
    auto chooser = answering(downloaded.path() / "model.bin");
    auto before = log_text().size();
    t.eval("setTimeout(() => document.getElementById('export').click(), 0); 0");
    ASSERT_TRUE(pump_until([&] { return log_text().find(": no click of the user's left for it\n", before) != std::string::npos; }))
        << log_text().substr(before);
    pump_for(500ms);
    EXPECT_EQ(chooser->asked, 0);
    EXPECT_TRUE(std::filesystem::is_empty(downloaded.path()));
}

// An export whose blob the page revoked before its click: nothing is saved,
// and the log and the notice say why (WebKit's error has no words of its
// own).
TEST_F(DownloadLinks, AnExportWhoseBlobIsGoneSaysWhy)
{
    page("gone.html", "<button id=export style='position:fixed;inset:0'>export</button><script>"
                      "document.getElementById('export').onclick = () => {"
                      "  const a = document.createElement('a');"
                      "  a.href = URL.createObjectURL(new Blob(['model']));"
                      "  URL.revokeObjectURL(a.href);"
                      "  a.download = 'model.bin';"
                      "  a.click();"
                      "};</script>");
    load("/gone.html");
    auto chooser = answering(downloaded.path() / "model.bin");
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    const std::string reason = "the page's data is gone (blob revoked)";
    ASSERT_TRUE(pump_until([&] { return log_text().find("] download failed: " + reason + "\n") != std::string::npos; })) << log_text();
    pump_for(200ms);
    EXPECT_EQ(notice_text(), "下载失败：" + reason);
    EXPECT_EQ(chooser->asked, 0);
    EXPECT_TRUE(std::filesystem::is_empty(downloaded.path()));
}

// A temporary link that is never put in the document (many export
// libraries click one such): the user's click exports once; the same link
// clicked by the page on its own, from a timer, downloads nothing.
TEST_F(DownloadLinks, ALinkOutsideTheDocumentFollowsTheSameRules)
{
    page("detached.html", "<button id=export style='position:fixed;inset:0'>export</button><script>"
                          "const exportModel = () => {"
                          "  const a = document.createElement('a');"
                          "  a.href = URL.createObjectURL(new Blob(['model']));"
                          "  a.download = 'model.bin';"
                          "  a.click();"
                          "};"
                          "document.getElementById('export').onclick = exportModel;</script>");
    load("/detached.html");
    auto target = downloaded.path() / "model.bin";
    auto chooser = answering(target);
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    ASSERT_TRUE(pump_until([&] { return log_text().find("] download saved " + target.string() + " (5 bytes") != std::string::npos; })) << log_text();
    EXPECT_EQ(read_file(target), "model");
    EXPECT_EQ(chooser->last_name, "model.bin");

    auto before = log_text().size();
    t.eval("setTimeout(exportModel, 0); setTimeout(exportModel, 300); 0");
    ASSERT_TRUE(pump_until([&] { return log_text().find(": no click of the user's left for it\n", before) != std::string::npos; }))
        << log_text().substr(before);
    pump_for(1s);
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(t.current_uri(), workbench_url("/detached.html"));
}

// A link's download is judged as the user clicks it, against the page that
// has the link: a page left before the server answers (an export that
// takes a while, the user moving on) still has its file offered.
TEST_F(DownloadLinks, ALinkJudgedAtTheClickIsOfferedAfterItsPageIsLeft)
{
    auto answer = site.path() / "answer";
    page("leaving.html", "<a id=t download=model.bin style='position:fixed;inset:0;display:block' href='/attach?name=model.bin&size=6&wait="
            + answer.string() + "'>export</a>");
    load("/leaving.html");
    auto target = downloaded.path() / "model.bin";
    auto chooser = answering(target);
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    t.eval("setTimeout(() => { location = 'about:blank'; }, 0); 0");
    ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).committed_page
        && window::insides(*t.main_window()).committed_page->href() == "about:blank"; }));
    std::ofstream(answer) << "go";
    ASSERT_TRUE(pump_until([&] { return log_text().find("] download saved " + target.string() + " (6 bytes") != std::string::npos; }))
        << log_text();
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(log_text().find("download refused"), std::string::npos) << log_text();
}

namespace {

// `file` holds `size` bytes of `blob_export_page`'s pattern, read in steps
// so that checking a large one costs little memory.
bool holds_made_bytes(const std::filesystem::path& file, std::size_t size)
{
    std::ifstream in(file, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    std::size_t at = 0;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i, ++at)
            if (static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]) != (at * 7 + 13) % 251)
                return false;
    }
    return at == size;
}

} // namespace

// The bench's export memory figures (bench/README.md), run by hand: the
// program's peak memory growth for a 1 GiB blob export and a data export at
// the limit, each saved whole.
TEST_F(DownloadLinks, DISABLED_ExportMemoryFigures)
{
    struct Case {
        std::string what;
        std::string page;
        std::size_t size;
    };
    const std::size_t gib = std::size_t(1) << 30, limit = 64 * 1024 * 1024;
    // A data export as pages make them: the bytes in base64, at the click.
    auto data_export = [](std::size_t size) {
        return "<button id=export style='position:fixed;inset:0'>export</button><script>"
               "document.getElementById('export').onclick = () => {"
               "  const bytes = new Uint8Array(" + std::to_string(size) + ");"
               "  for (let i = 0; i < bytes.length; ++i) bytes[i] = (i * 7 + 13) % 251;"
               "  let text = ''; for (let i = 0; i < bytes.length; i += 65536) text += String.fromCharCode(...bytes.subarray(i, i + 65536));"
               "  const a = document.createElement('a');"
               "  a.href = 'data:application/octet-stream;base64,' + btoa(text);"
               "  a.download = 'model.bin';"
               "  document.body.appendChild(a);"
               "  a.click();"
               "  a.remove();"
               "};</script>";
    };
    const Case cases[] = {
        { "blob, 1 GiB, revoked at once", blob_export_page(gib, true), gib },
        { "data: in base64, 30 MiB", data_export(30 << 20), 30 << 20 },
        { "data: in base64, 64 MiB", data_export(limit), limit },
    };
    int pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        auto target = folder.path() / "model.bin";
        page("figures.html", c.page);
        load("/figures.html?" + std::to_string(++pages));
        auto chooser = answering(target);
        auto before = log_text().size();
        pump_for(1s);
        test_support::reset_peak_resident();
        long resident = test_support::resident_kib(), peak_before = test_support::peak_resident_kib();
        auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        ASSERT_TRUE(pump_until([&] { return log_text().find("] download saved " + target.string() + " (", before) != std::string::npos; }, 300s))
            << log_text().substr(before);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        long peak = test_support::peak_resident_kib();
        std::cout << c.what << ": resident " << resident / 1024 << " MiB before, peak " << peak_before / 1024 << " -> " << peak / 1024
                  << " MiB, growth " << (peak - peak_before) / 1024 << " MiB, " << took.count() << " ms\n";
        EXPECT_TRUE(holds_made_bytes(target, c.size));
    }
}
