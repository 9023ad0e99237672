// The guard's rule of what a page of the window may load, and the request
// filter compiled from it, agree in real WebKit: one table of addresses goes
// through the predicate and through the filter. A request the filter lets
// through reaches a listener of the test's own on that row's host and port;
// one it blocks never does. Nothing leaves the machine: every host here is a
// loopback address, and a look-alike of 127.0.0.1 resolves locally or not
// at all.

#include "confinement_support.h"
#include "harness.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include "guard/window_addresses.h"
#include "window/window_insides.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace kestrum_test;
using test_support::TempDir;

namespace {

std::string with_port(std::string address, int port)
{
    auto at = address.find("{port}");
    if (at != std::string::npos)
        address.replace(at, 6, std::to_string(port));
    return address;
}

class RequestFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.open_main_window();
        ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
        std::ofstream(site.path() / "index.html") << "<!doctype html><meta charset=utf-8><body>workbench</body>";
        t.main_window()->navigate(*url::parse("http://127.0.0.1:" + std::to_string(workbench.port()) + "/"));
        ASSERT_TRUE(t.wait_for_load());
    }

    // The settled value of the promise `expression` makes in the page, as JSON.
    std::string settled(const std::string& expression)
    {
        t.eval("window.settledValue = undefined; Promise.resolve(" + expression
            + ").then(v => window.settledValue = String(v), e => window.settledValue = 'failed: ' + e); 0");
        pump_until([&] { return t.eval("window.settledValue !== undefined") == "true"; });
        return t.eval("window.settledValue");
    }

    bool guard_allows(const std::string& address)
    {
        auto parsed = url::parse(address);
        EXPECT_TRUE(parsed) << address;
        return parsed && kestrum_desktop::window_may_load(*parsed, t.app().config().asset_scheme);
    }

    TempDir site;
    FixtureServer workbench { { "serve", site.path().string() } };
    TestApp t;
};

} // namespace

TEST_F(RequestFilter, NetworkAddressesAreLetThroughExactlyWhenTheGuardAllowsThem)
{
    struct Row {
        const char* address; // "{port}" becomes the row's listener's port
        const char* host;    // where the listener waits
        bool allowed;        // what the rule says
    };
    const Row rows[] = {
        { "http://127.0.0.1:{port}/plain", "127.0.0.1", true },
        { "http://127.1:{port}/short", "127.0.0.1", true },
        { "http://0x7f.0.0.1:{port}/hex", "127.0.0.1", true },
        { "http://2130706433:{port}/number", "127.0.0.1", true },
        { "http://127.0.0.1.:{port}/trailing-dot", "127.0.0.1", true },
        { "HTTP://127.0.0.1:{port}/upper-case", "127.0.0.1", true },
        { "http://user:secret@127.0.0.1:{port}/user-info", "127.0.0.1", true },
        { "https://127.0.0.1:{port}/tls", "127.0.0.1", true },
        { "ws://127.0.0.1:{port}/socket", "127.0.0.1", true },
        { "wss://127.0.0.1:{port}/tls-socket", "127.0.0.1", true },
        { "http://127.0.0.2:{port}/other-host", "127.0.0.2", false },
        { "http://localhost:{port}/name", "127.0.0.1", false },
        { "http://127.0.0.1@127.0.0.2:{port}/look-alike-user", "127.0.0.2", false },
        { "http://127.0.0.1:1@127.0.0.2:{port}/look-alike-port", "127.0.0.2", false },
        { "http://127.0.0.2:{port}/127.0.0.1/", "127.0.0.2", false },
        { "http://127.0.0.2:{port}/?http://127.0.0.1/", "127.0.0.2", false },
        { "http://[::1]:{port}/ipv6", "::1", false },
        { "http://[::ffff:127.0.0.1]:{port}/mapped", "127.0.0.1", false },
        { "https://127.0.0.2:{port}/tls", "127.0.0.2", false },
        { "ws://127.0.0.2:{port}/socket", "127.0.0.2", false },
        { "wss://localhost:{port}/socket", "127.0.0.1", false },
    };

    std::vector<std::unique_ptr<RecordingListener>> listeners;
    std::vector<std::string> addresses;
    std::string script = "(() => { const sockets = window.sockets = [];";
    for (const Row& row : rows) {
        listeners.push_back(std::make_unique<RecordingListener>(row.host));
        addresses.push_back(with_port(row.address, listeners.back()->port()));
        const std::string& address = addresses.back();
        EXPECT_EQ(guard_allows(address), row.allowed) << address;
        bool socket = address.starts_with("ws");
        script += socket ? "try { sockets.push(new WebSocket(" + js_string(address) + ")); } catch (e) {}"
                         : "new Image().src = " + js_string(address) + ";";
    }
    script += "return 'sent'; })()";
    ASSERT_EQ(t.eval(script), "\"sent\"");

    auto reached = [&](std::size_t i) { return !listeners[i]->requests().empty(); };
    // Every request the rule allows arrives; then the others have had their chance.
    pump_until([&] {
        for (std::size_t i = 0; i < std::size(rows); ++i)
            if (rows[i].allowed && !reached(i))
                return false;
        return true;
    });
    pump_for(1000ms);
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(reached(i), guard_allows(addresses[i])) << addresses[i] << " (filter and rule disagree)";
}

TEST_F(RequestFilter, InlineAndProgramAddressesAreLetThroughExactlyWhenTheGuardAllowsThem)
{
    // data: and blob: are fetched by the workbench page: the fetch succeeds
    // exactly when the filter lets it through.
    std::string data_address = "data:text/plain,inline";
    std::string fetched = settled("fetch(" + js_string(data_address) + ").then(r => r.text())");
    EXPECT_EQ(fetched == "\"inline\"", guard_allows(data_address)) << fetched;
    EXPECT_TRUE(guard_allows(data_address));

    std::string blob_address = t.eval("URL.createObjectURL(new Blob(['made here']))");
    ASSERT_GE(blob_address.size(), 2u);
    blob_address = blob_address.substr(1, blob_address.size() - 2);
    fetched = settled("fetch(" + js_string(blob_address) + ").then(r => r.text())");
    EXPECT_EQ(fetched == "\"made here\"", guard_allows(blob_address)) << blob_address << " " << fetched;
    EXPECT_TRUE(guard_allows(blob_address)) << blob_address;

    // The program's own page loads its parts through the filter: its script
    // and stylesheet arrive exactly when the rule allows the program's scheme.
    std::string splash_script = t.app().asset_url("splash.js");
    t.main_window()->navigate(*url::parse(t.app().asset_url("index.html")));
    ASSERT_TRUE(t.wait_for_load());
    std::string parts = t.eval("!!window.krSplash && document.styleSheets.length > 0");
    EXPECT_EQ(parts == "true", guard_allows(splash_script)) << parts;
    EXPECT_TRUE(guard_allows(splash_script));

    // Never fetched by a page of the window, so judged by the rule alone.
    EXPECT_TRUE(guard_allows("about:blank"));
    EXPECT_FALSE(guard_allows("file:///etc/hostname"));
    EXPECT_FALSE(guard_allows("ftp://127.0.0.1/"));
    EXPECT_FALSE(guard_allows("javascript:alert(1)"));
}
