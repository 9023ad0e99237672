// The addresses the shell's navigation policy and start-up sequence rely on:
// the host is compared after parsing, so every spelling of the loopback
// address must come out as "127.0.0.1", and nothing else may.

#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Pins down the parts that url::parse gives for addresses of the kind a shell opens, allows or
// turns away. One table lists each part of addresses that must parse, another lists texts that
// must not, and two single tests look at hosts that resemble loopback and at default ports. Every
// part is compared by itself as well as in the href, so a wrong split between user name, host and
// port cannot hide behind a text that looks right. For host, port and query, nullopt means absent,
// which differs from empty or zero.
struct Expected {
    const char* input;
    const char* scheme;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    const char* path;
    std::optional<std::string> query;
    const char* href;
};

class ShellAddress : public testing::TestWithParam<Expected> {};

TEST_P(ShellAddress, ParsesToTheExpectedParts) {
    const Expected& e = GetParam();
    const std::optional<url::Url> u = url::parse(e.input);
    ASSERT_TRUE(u) << e.input;
    EXPECT_EQ(u->scheme, e.scheme);
    EXPECT_EQ(u->host, e.host);
    EXPECT_EQ(u->port, e.port);
    EXPECT_EQ(u->path, e.path);
    EXPECT_EQ(u->query, e.query);
    EXPECT_EQ(u->href(), e.href);
}

// 2130706433 is 127 * 16777216 + 1, and octal 0177 is 64 + 56 + 7 = 127, so both name 127.0.0.1.
// Text before an @ is a user name, which leaves evil.example as the host. A port equal to the
// scheme's default reads as absent. The kestrum host keeps its capitals, unlike an http one, so
// comparing it with localhost depends on case. Spaces and line ends around the address are
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, ShellAddress,
    testing::Values(
        Expected{"http://127.1/", "http", "127.0.0.1", std::nullopt, "/", std::nullopt, "http://127.0.0.1/"},
        Expected{"http://0x7f.1/", "http", "127.0.0.1", std::nullopt, "/", std::nullopt, "http://127.0.0.1/"},
        Expected{"http://0177.0.0.1/", "http", "127.0.0.1", std::nullopt, "/", std::nullopt, "http://127.0.0.1/"},
        Expected{"http://2130706433/", "http", "127.0.0.1", std::nullopt, "/", std::nullopt, "http://127.0.0.1/"},
        Expected{"HTTP://127.0.0.1:8765", "http", "127.0.0.1", 8765, "/", std::nullopt, "http://127.0.0.1:8765/"},
        Expected{"http://127.0.0.1@evil.example/", "http", "evil.example", std::nullopt, "/", std::nullopt,
                 "http://127.0.0.1@evil.example/"},
        Expected{"http://127.0.0.1:8765/?view=x", "http", "127.0.0.1", 8765, "/", "view=x",
                 "http://127.0.0.1:8765/?view=x"},
        Expected{"about:blank", "about", std::nullopt, std::nullopt, "blank", std::nullopt, "about:blank"},
        Expected{"http://localhost:80/", "http", "localhost", std::nullopt, "/", std::nullopt, "http://localhost/"},
        Expected{"https://127.0.0.1:443/", "https", "127.0.0.1", std::nullopt, "/", std::nullopt,
                 "https://127.0.0.1/"},
        Expected{"kestrum://localhost/index.html", "kestrum", "localhost", std::nullopt, "/index.html",
                 std::nullopt, "kestrum://localhost/index.html"},
        Expected{"KESTRUM://LocalHost/index.html", "kestrum", "LocalHost", std::nullopt, "/index.html",
                 std::nullopt, "kestrum://LocalHost/index.html"},
        Expected{"  http://127.0.0.1:8765/\n", "http", "127.0.0.1", 8765, "/", std::nullopt,
                 "http://127.0.0.1:8765/"},
        Expected{"mailto:someone@example.com", "mailto", std::nullopt, std::nullopt, "someone@example.com",
                 std::nullopt, "mailto:someone@example.com"}));

class UnparsableAddress : public testing::TestWithParam<const char*> {};

TEST_P(UnparsableAddress, DoesNotParse) { EXPECT_FALSE(url::parse(GetParam())) << GetParam(); }

// 65536 is one past the largest port, and 256 and 0x100 are both one past the largest byte. The
// address without a scheme fails because a scheme must begin with a letter and no base is given.
INSTANTIATE_TEST_SUITE_P(Table, UnparsableAddress,
                         testing::Values("http://127.0.0.1:abc/", "http://127.0.0.1:8765x/", "http://127.0.0.1:65536/",
                                         "http://127.0.0.1:99999999999999999999/", "http://256.0.0.1/",
                                         "http://127.0.0.0x100/", "http://1.2.3.4.5/", "http://", "http:///",
                                         "127.0.0.1:8765", "", "   "));

TEST(ShellAddress, LoopbackLookalikesKeepTheirOwnHost) {
    // Names that merely contain the loopback address are domains, not 127.0.0.1.
    EXPECT_EQ(url::parse("http://127.0.0.1.evil.example/")->host, "127.0.0.1.evil.example");
    // The "#" ends the host, so the @ after it belongs to the fragment. In an http address a
    // backslash acts as a slash and ends the host in the same way.
    EXPECT_EQ(url::parse("http://evil.example#@127.0.0.1/")->host, "evil.example");
    EXPECT_EQ(url::parse("http://evil.example\\@127.0.0.1/")->host, "evil.example");
    // Everything before the @ is user information, so 80 is a password here and not a port.
    EXPECT_EQ(url::parse("http://127.0.0.1:80@evil.example/")->host, "evil.example");
}

// The port is compared as a number, so 0080 is 80 and is dropped for http. Port 0 is kept as a
// value of its own and is not taken for a missing port.
TEST(ShellAddress, SchemeDefaultPortIsDroppedOnlyForThatScheme) {
    EXPECT_EQ(url::parse("https://localhost:443/")->port, std::nullopt);
    EXPECT_EQ(url::parse("https://localhost:80/")->port, 80);
    EXPECT_EQ(url::parse("http://localhost:443/")->port, 443);
    EXPECT_EQ(url::parse("kestrum://localhost:80/")->port, 80);
    EXPECT_EQ(url::parse("http://localhost:0080/")->port, std::nullopt);
    EXPECT_EQ(url::parse("http://localhost:0/")->port, 0);
}

}  // namespace
