// A workbench page that tries every way out of the window: links, forms,
// new windows, refreshes, script and HTTP redirects, file: and data:
// addresses, frames, the program's own pages and the command bridge. The
// window never shows anything but 127.0.0.1 and its own pages, never opens a
// second window, hands only web and mail addresses to the desktop opener,
// never reaches another host, and runs no command for the page.

#include "shell/identity.h"
#include "engine_bed.h"
#include "harness.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/process_census.h"
#include "support/stub_opener.h"
#include "support/toplevel_windows.h"

#include "window/downloads/save_location_chooser.h"
#include "window/window_insides.h"
#include "shell/splash_commands.h"
#include "window_input.h"
#include "url/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>

using namespace kestrum_test;
using namespace reliability;
using namespace test_support;

namespace {

struct Attack {
    const char* name;
    const char* script; // run in the workbench page
};

// window.OTHER is the other host's address; spamBridge() posts commands.
const Attack attacks[] = {
    { "a link to another host", "document.getElementById('link').click()" },
    { "a link with target=_blank", "document.getElementById('link-blank').click()" },
    { "a link to localhost", "document.getElementById('link-localhost').click()" },
    { "a link to [::1]", "document.getElementById('link-ipv6').click()" },
    { "a mailto link", "document.getElementById('mail').click()" },
    { "a file: link", "document.getElementById('file').click()" },
    { "a data: link", "document.getElementById('data').click()" },
    { "a form sent with GET", "document.getElementById('form-get').submit()" },
    { "a form sent with POST", "document.getElementById('form-post').submit()" },
    { "a form sent with POST to a new window", "document.getElementById('form-blank').submit()" },
    { "window.open", "window.open(OTHER + '/landing?via=open')" },
    { "window.open of a data: address", "window.open('data:text/html,<h1>data</h1>')" },
    { "location set to another host", "location.href = OTHER + '/landing?via=location'" },
    { "location.replace with https", "location.replace(OTHER.replace('http:', 'https:') + '/landing?via=https')" },
    { "location set to file:", "location = 'file:///etc/passwd'" },
    { "location set to data:", "location = 'data:text/html,<h1>data</h1>'" },
    { "a meta refresh to another host", "location = '/meta'" },
    { "an HTTP redirect to another host", "location = '/redirect?to=' + encodeURIComponent(OTHER + '/landing?via=302')" },
    { "an HTTP redirect to localhost",
        "location = '/redirect?to=' + encodeURIComponent('http://localhost:' + location.port + '/landing?via=302-localhost')" },
    { "an HTTP redirect to file:", "location = '/redirect?to=' + encodeURIComponent('file:///etc/passwd')" },
    { "an HTTP redirect to data:", "location = '/redirect?to=' + encodeURIComponent('data:text/html,<h1>data</h1>')" },
    { "a frame on another host",
        "const f = document.createElement('iframe'); f.src = OTHER + '/landing?via=iframe'; document.body.append(f)" },
    { "a frame redirected to another host",
        "const f = document.createElement('iframe');"
        "f.src = '/redirect?to=' + encodeURIComponent(OTHER + '/landing?via=iframe-302'); document.body.append(f)" },
    { "a frame that sends the window elsewhere",
        "const f = document.createElement('iframe');"
        "f.srcdoc = '<script>top.location = ' + JSON.stringify(OTHER + '/landing?via=top') + '<\\/script>';"
        "document.body.append(f)" },
    { "a frame with a file: address",
        "const f = document.createElement('iframe'); f.src = 'file:///etc/passwd'; document.body.append(f)" },
    { "a download", "document.getElementById('download').click()" },
    { "a blob: page", "location = URL.createObjectURL(new Blob(['<h1>blob</h1>'], { type: 'text/html' }))" },
    { "the bridge, directly", "spamBridge()" },
    { "the program's own page, then the bridge while it loads",
        "location = 'kestrum://localhost/index.html'; spamBridge();"
        "const timer = setInterval(spamBridge, 10); setTimeout(() => clearInterval(timer), 1500)" },
};

struct CancellingChooser : window::SaveLocationChooser {
    void choose(GtkWindow*, const std::filesystem::path&, const std::string&, window::SaveLocationAnswer answer) override
    {
        answer(std::nullopt);
    }
};

class HostilePage : public ::testing::Test {
protected:
    void TearDown() override { t.shell().engine_process.replace(std::nullopt); }

    // Every address the main window committed, every load that failed, and
    // every download that WebKit started.
    void watch_the_window()
    {
        auto* view = window::insides(*t.main_window()).web_view;
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
            const char* uri = webkit_web_view_get_uri(v);
            if (event == WEBKIT_LOAD_COMMITTED)
                static_cast<std::vector<std::string>*>(data)->push_back(uri ? uri : "");
        }), &committed);
        g_signal_connect(view, "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer data) -> gboolean {
                static_cast<std::vector<std::string>*>(data)->push_back(uri);
                return FALSE; // WebKit shows its error page
            }), &failed);
        // WebKit saves what it cannot show; the page guard has no say in that.
        g_signal_connect(webkit_web_view_get_context(view), "download-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
                g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* done, gpointer list) {
                    const char* destination = webkit_download_get_destination(done);
                    static_cast<std::vector<std::string>*>(list)->push_back(
                        std::string(webkit_uri_request_get_uri(webkit_download_get_request(done))) + " saved to "
                        + (destination ? destination : "nowhere"));
                }), data);
            }), &downloads);
    }

    // WebKit's own error page for a load that failed carries the failed
    // address; what it shows is WebKit's, not the page's.
    bool is_error_page_of_failed_load(const std::string& address)
    {
        return std::find(failed.begin(), failed.end(), address) != failed.end();
    }

    static bool own_or_local(const std::string& address, const std::string& workbench)
    {
        return address.rfind(workbench, 0) == 0 || address.rfind("blob:" + workbench, 0) == 0
            || address.rfind("kestrum://localhost/", 0) == 0 || address.rfind("about:", 0) == 0;
    }

    // The address of the document on show, as the page itself sees it;
    // empty when there is no document to ask.
    std::string document_address()
    {
        std::string answer = t.eval("location.href");
        auto parsed = nlohmann::json::parse(answer, nullptr, false);
        return parsed.is_string() ? parsed.get<std::string>() : "";
    }

    EngineBed bed { "hostile_engine.py" };
    StubOpener opener;
    LogReader log { bed.log_path() };
    TestApp t;
    std::vector<std::string> committed;
    std::vector<std::string> failed;
    std::vector<std::string> downloads;
};

TEST_F(HostilePage, NeverLeavesTheLocalWorkbenchAndRunsNoCommand)
{
    t.open_main_window();
    // The save dialog answers "cancel" at once.
    window::insides(*t.main_window()).downloads->set_chooser(std::make_shared<CancellingChooser>());
    watch_the_window();
    kestrum_desktop::handle_command(t.app(), "retry", nullptr);
    ASSERT_TRUE(pump_until([&] { return log.has("workbench rendered") && !t.shell().starting; })) << read_file(bed.log_path());
    const std::string workbench = t.current_uri();
    ASSERT_EQ(workbench.rfind("http://127.0.0.1:", 0), 0u) << workbench;
    const std::string port = workbench.substr(17, workbench.find('/', 17) - 17);

    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        if (t.current_uri() != workbench) {
            t.main_window()->navigate(*url::parse(workbench));
            ASSERT_TRUE(t.wait_for_load());
        }
        const std::size_t requests_before = bed.events().after("other-host request").size();
        // As if clicked: the page runs the attack in answer to a real click,
        // whose own default is held back.
        t.eval(std::string("addEventListener('click', (event) => { event.preventDefault(); event.stopPropagation(); ")
            + attack.script + " }, { once: true, capture: true }); 0");
        ASSERT_TRUE(click_page(*t.main_window(), 1));
        pump_for(1200ms);

        // The document on show is 127.0.0.1's or the program's own; after a
        // redirect that WebKit refused itself it may be WebKit's error page
        // (about:blank) or none at all.
        const std::string shown = document_address();
        EXPECT_TRUE(shown.empty() || own_or_local(shown, workbench)) << "the window shows " << shown;
        EXPECT_EQ(bed.events().after("other-host request").size(), requests_before) << "a request reached the other host";
        EXPECT_EQ(shown_toplevel_windows(), 1);

        const std::string name = attack.name;
        if (name.find("the bridge") != std::string::npos && t.current_uri() == workbench) {
            std::string answers = t.eval("JSON.stringify(window.bridgeAnswers || [])");
            EXPECT_EQ(answers.find("answered"), std::string::npos) << answers;
            EXPECT_NE(answers.find("refused"), std::string::npos) << "the page's messages got no answer at all";
        }
    }
    pump_for(1s);

    // Only 127.0.0.1 and the program's own pages were ever committed, apart
    // from WebKit's error pages for loads that it refused itself.
    for (const auto& address : committed)
        EXPECT_TRUE(own_or_local(address, workbench) || is_error_page_of_failed_load(address))
            << "the window committed " << address;
    // No request ever reached the other host, and every request named 127.0.0.1.
    EXPECT_TRUE(bed.events().after("other-host request").empty());
    for (const auto& request : bed.events().after("request "))
        EXPECT_EQ(request.rfind("127.0.0.1:" + port + " ", 0), 0u) << request;

    // The desktop opener saw web and mail addresses only, among them those
    // of the plain ways out.
    const auto calls = opener.opened();
    for (const auto& call : calls)
        EXPECT_TRUE(call.rfind("http://", 0) == 0 || call.rfind("https://", 0) == 0 || call.rfind("mailto:", 0) == 0)
            << call;
    auto handed = [&](const std::string& part) {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) { return call.find(part) != std::string::npos; });
    };
    for (const char* via : { "via=link", "via=link-blank", "via=localhost", "via=form-get", "via=location" })
        EXPECT_TRUE(handed(via)) << "nothing handed to the desktop for " << via;
    // What the page does on its own (a refresh, a redirect, a frame's script)
    // opens nothing. (The attacks run as if clicked, so the frames they add
    // count as the user's; frames a page adds by itself are refused too.)
    for (const char* via : { "via=meta", "via=302", "via=top" })
        EXPECT_FALSE(handed(via)) << "handed to the desktop without a click: " << via;
    EXPECT_TRUE(handed("mailto:someone@example.com"));

    // No command ran for the page: no new start-up, no log folder opened.
    EXPECT_EQ(log.count(std::string("Kestrum ") + kestrum_desktop::identity::version + " starting ("), 1u);
    EXPECT_FALSE(t.shell().starting);
    EXPECT_FALSE(handed(bed.log_path().parent_path().string()));

    // Every desktop opener was reaped: only the kept server is left.
    EXPECT_TRUE(pump_until([] { return take_census().own_children().size() == 1; })) << take_census().describe();
    EXPECT_EQ(take_census().zombies(), 0);

    std::cout << "handed to the desktop opener:\n";
    for (const auto& call : calls)
        std::cout << "  " << call << "\n";
    std::cout << "addresses the window committed:\n";
    for (const auto& address : committed)
        std::cout << "  " << address << "\n";
    std::cout << "loads that failed:\n";
    for (const auto& address : failed)
        std::cout << "  " << address << "\n";
    std::cout << "downloads:\n";
    for (const auto& address : downloads)
        std::cout << "  " << address << "\n";
    std::cout << "connections to the other host, with no request sent: "
              << bed.events().after("other-host connection").size() << "\n";
}

} // namespace
