// Hosts: IPv4 number forms, IPv6 compression, internationalised domains
// and the code points that a host may not contain.

#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Feeds addresses to url::parse and checks the host stored in the result, or that there is no
// result at all. One parameterised test does the comparing, and four tables supply its rows: IPv4
// numbers, IPv6 literals, domains, and hosts of a scheme without special rules. A separate test
// covers file addresses, where localhost turns into an empty host. Because nullopt in a row means
// that the parse fails, an address that parses without a host has no place in these tables, while
// an empty string stands for a host that is present but empty.
struct HostCase {
    const char* input;
    std::optional<std::string> host;  // nullopt: the address does not parse
};

class HostParsing : public testing::TestWithParam<HostCase> {};

// A row that expects failure returns early, so the checks below run only for rows that must parse.
// ASSERT_TRUE ends the test before u is dereferenced when such a row fails to parse.
TEST_P(HostParsing, GivesTheSerialisedHost) {
    const HostCase& c = GetParam();
    const std::optional<url::Url> u = url::parse(c.input);
    if (!c.host) {
        EXPECT_FALSE(u) << c.input << " parsed to " << (u ? u->href() : "");
        return;
    }
    ASSERT_TRUE(u) << c.input;
    EXPECT_EQ(u->host, c.host) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Ipv4, HostParsing,
    testing::Values(HostCase{"http://127.1/", "127.0.0.1"}, HostCase{"http://0x7f.1/", "127.0.0.1"},
                    HostCase{"http://0X7F.0.0.1/", "127.0.0.1"}, HostCase{"http://0x/", "0.0.0.0"},
                    HostCase{"http://127.0.0.1./", "127.0.0.1"}, HostCase{"http://1.2.65535/", "1.2.255.255"},
                    HostCase{"http://4294967295/", "255.255.255.255"}, HostCase{"http://4294967296/", std::nullopt},
                    HostCase{"http://08.1/", std::nullopt}, HostCase{"http://1.2.3.4.5/", std::nullopt},
                    HostCase{"http://1.2.3.09/", std::nullopt}, HostCase{"http://1.2.3.4x/", "1.2.3.4x"},
                    HostCase{"http://0x100000000/", std::nullopt},
                    HostCase{"http://999999999999999999999999999999.1/", std::nullopt},
                    HostCase{"http://%31%32%37.1/", "127.0.0.1"}, HostCase{"http://foo.1/", std::nullopt},
                    HostCase{"http://foo.0x/", std::nullopt}, HostCase{"kestrum://127.1/", "127.1"}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, HostParsing,
    testing::Values(HostCase{"http://[::1]/", "[::1]"}, HostCase{"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
                    HostCase{"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
                    HostCase{"http://[1:0:0:2:3:0:0:4]/", "[1::2:3:0:0:4]"},
                    HostCase{"http://[1:0:2:3:4:5:6:7]/", "[1:0:2:3:4:5:6:7]"},
                    HostCase{"http://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]"},
                    HostCase{"http://[ABCD::]/", "[abcd::]"}, HostCase{"kestrum://[::1]:9/", "[::1]"},
                    HostCase{"http://[::1/", std::nullopt}, HostCase{"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
                    HostCase{"http://[1::2::3]/", std::nullopt}, HostCase{"http://[:1]/", std::nullopt},
                    HostCase{"http://[1:]/", std::nullopt}, HostCase{"http://[12345::]/", std::nullopt},
                    HostCase{"http://[::127.0.0.01]/", std::nullopt},
                    HostCase{"http://[::1.2.3]/", std::nullopt}, HostCase{"http://[1:2:3:4:5:6:7:1.2.3.4]/", std::nullopt},
                    HostCase{"http://[::%31]/", std::nullopt}, HostCase{"http://[é]/", std::nullopt}));

// Percent escapes are decoded first, then the text is mapped and composed, and only then are
// forbidden characters looked for. So the full-width percent sign before 41 maps to a plain % and
// fails instead of starting a second round of decoding. Some literals are split in two because a
// hex escape takes in every hex digit after it: without the split, \x8C followed by b would read
// as one longer escape.
INSTANTIATE_TEST_SUITE_P(
    Domains, HostParsing,
    testing::Values(HostCase{"http://ExAmPlE.CoM/", "example.com"}, HostCase{"http://example.com./", "example.com."},
                    HostCase{"http://a..b/", "a..b"}, HostCase{"http://faß.ExAmPlE/", "xn--fa-hia.example"},
                    HostCase{"http://你好你好/", "xn--6qqa088eba"}, HostCase{"http://ÉXAMPLE.com/", "xn--xample-9ua.com"},
                    HostCase{"http://e\xCC\x81.com/", "xn--9ca.com"},                     // composed to é first
                    HostCase{"http://www.foo\xE3\x80\x82" "bar.com/", "www.foo.bar.com"},  // ideographic full stop
                    HostCase{"http://%C3%A9.com/", "xn--9ca.com"}, HostCase{"http://xn--9ca.com/", "xn--9ca.com"},
                    HostCase{"http://\xEF\xBC\xA7\xEF\xBD\x8F.com/", "go.com"},  // full-width letters
                    HostCase{"http://a\xE2\x80\x8C" "b.com/", std::nullopt},         // ZWNJ without context
                    HostCase{"http://\xD9\xA1" "a.com/", std::nullopt},              // bidi rule
                    HostCase{"http://\xC2\xAD/", std::nullopt},                      // maps to nothing
                    HostCase{"http://%FF.com/", std::nullopt}, HostCase{"http://%zz.com/", std::nullopt},
                    HostCase{"http://a%00b/", std::nullopt}, HostCase{"http://a b/", std::nullopt},
                    HostCase{"http://a<b/", std::nullopt}, HostCase{"http://a^b/", std::nullopt},
                    HostCase{"http://a|b/", std::nullopt}, HostCase{"http://\xEF\xBC\x85" "41.com/", std::nullopt},
                    HostCase{"http://a\x7F" "b/", std::nullopt}, HostCase{"http://é.123/", std::nullopt},
                    HostCase{"http://a_b-c~d/", "a_b-c~d"},
                    // Symbols that IDNA2008 disallows but browsers accept.
                    HostCase{"http://\xE2\x98\x83.net/", "xn--n3h.net"},
                    HostCase{"http://\xF0\x9F\x92\xA9.COM/", "xn--ls8h.com"},
                    HostCase{"http://\xE2\x92\xB6\xE2\x98\x83/", "xn--a-1xp"},      // circled A maps to a
                    HostCase{"http://\xEF\xB7\x90zyx.com/", std::nullopt},           // noncharacter
                    HostCase{"http://\xD7\x90\xE2\x98\x83/", std::nullopt}));      // bidi: ends in a symbol

INSTANTIATE_TEST_SUITE_P(
    OpaqueHosts, HostParsing,
    testing::Values(HostCase{"kestrum://ñ/", "%C3%B1"}, HostCase{"kestrum://A%zzB/", "A%zzB"},
                    HostCase{"kestrum://a\"b/", "a\"b"}, HostCase{"kestrum://a b/", std::nullopt},
                    HostCase{"kestrum://a<b/", std::nullopt}, HostCase{"kestrum://a^b/", std::nullopt},
                    HostCase{"kestrum:///x", ""}, HostCase{"kestrum://x@", std::nullopt}));

// The comparison with localhost ignores case, and other names are kept. The last check shows that
// an empty host still serialises with its two slashes.
TEST(HostParsing, FileHostLocalhostBecomesEmpty) {
    EXPECT_EQ(url::parse("file://localhost/etc/hosts")->host, "");
    EXPECT_EQ(url::parse("file://LOCALHOST/etc/hosts")->host, "");
    EXPECT_EQ(url::parse("file://server/share")->host, "server");
    EXPECT_EQ(url::parse("file:///etc/hosts")->href(), "file:///etc/hosts");
}

}  // namespace
