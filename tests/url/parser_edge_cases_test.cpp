// Parser behaviour beyond the WPT conformance data (data/urltestdata.json):
// invalid UTF-8, the Url record used as a base, path forms, huge inputs, and
// random inputs.

#include "url/components.h"
#include "url/url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// Checks url::parse on input at the edges of what it accepts, mostly by comparing the serialised
// href with an exact text. Table-driven tests cover broken UTF-8, references resolved against a
// parsed base, and path forms; single tests cover query, fragment, user information and origin.
// The last two tests build their input in loops, one for sheer size and one from random pieces.
// Several tests parse an href again, since a serialised address has to read back as the same
// address.
struct Utf8Case {
    std::string input;
    std::string href;
};

class InvalidUtf8 : public testing::TestWithParam<Utf8Case> {};

// The number of replacements depends on how far a sequence stays valid. E2 82 is a good start of a
// three-byte character, so the pair gives one. ED cannot be followed by A0, so in ED A0 80 each
// byte gives its own, three in all.
TEST_P(InvalidUtf8, ReadsAsReplacementCharacters) {
    const std::optional<url::Url> u = url::parse(GetParam().input);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->href(), GetParam().href);
}

// U+FFFD is %EF%BF%BD; each maximal invalid subpart gives one of them.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidUtf8,
    testing::Values(Utf8Case{"http://a/\xFF", "http://a/%EF%BF%BD"},
                    Utf8Case{"http://a/\xE2\x82", "http://a/%EF%BF%BD"},              // truncated at the end
                    Utf8Case{"http://a/\xE2\x82x", "http://a/%EF%BF%BDx"},            // truncated before ASCII
                    Utf8Case{"http://a/\xED\xA0\x80", "http://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // surrogate
                    Utf8Case{"http://a/\xC0\xAF", "http://a/%EF%BF%BD%EF%BF%BD"},     // overlong '/'
                    Utf8Case{"http://a/\xF4\x90\x80\x80", "http://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
                    Utf8Case{"http://a/?\x80#\x80", "http://a/?%EF%BF%BD#%EF%BF%BD"},
                    Utf8Case{"http://a/\xF0\x9F\x98\x80", "http://a/%F0%9F%98%80"},    // valid 4-byte
                    Utf8Case{"kestrum:\xFE", "kestrum:%EF%BF%BD"},
                    Utf8Case{"http://\xFF@a/", "http://%EF%BF%BD@a/"}));

// The same kind of bytes that a path or user name takes as replacement characters makes the whole
// parse fail when it stands in the host.
TEST(InvalidUtf8Host, DoesNotParse) {
    EXPECT_FALSE(url::parse("http://\xFF/"));
    EXPECT_FALSE(url::parse("http://a\xE2\x82/"));
}

// The s suffix makes a std::string that knows its length. A plain literal converted from a char
// pointer would end at the NUL, and the test would only see the text before it.
TEST(EmbeddedNul, IsEscapedInPathAndRefusedInHost) {
    EXPECT_EQ(url::parse("http://a/b\0c"s)->path, "/b%00c");
    EXPECT_FALSE(url::parse("http://a\0b/"s));
}

// One row: input is resolved against base, and href is the full serialised result.
struct RelativeCase {
    const char* base;
    const char* input;
    const char* href;
};

class RelativeToParsedBase : public testing::TestWithParam<RelativeCase> {};

// The base is a Url value, so its serialised path must read back as the
// same segment list it was made from.
TEST_P(RelativeToParsedBase, Resolves) {
    const RelativeCase& c = GetParam();
    const std::optional<url::Url> base = url::parse(c.base);
    // The parser receives a pointer to the Url held inside this optional, so the base must have
    // parsed and must outlive the call.
    ASSERT_TRUE(base);
    const std::optional<url::Url> u = url::parse(c.input, &*base);
    ASSERT_TRUE(u) << c.input;
    EXPECT_EQ(u->href(), c.href);
}

// Steps above the root are dropped, so four ".." from /a/b/c still give /d. In /a//b the empty
// segment counts: b goes first, then ".." removes the empty one and leaves /a/. An empty reference
// keeps the query but loses the fragment. "http:x" is relative because the base has the same
// scheme, while "https:x" names the host x. A drive letter survives both "/d" and any number of
// "..".
INSTANTIATE_TEST_SUITE_P(
    Table, RelativeToParsedBase,
    testing::Values(RelativeCase{"http://h/a/b/c", "d", "http://h/a/b/d"},
                    RelativeCase{"http://h/a/b/c", "../d", "http://h/a/d"},
                    RelativeCase{"http://h/a/b/c", "../../../../d", "http://h/d"},
                    RelativeCase{"http://h/a/b/", "./", "http://h/a/b/"},
                    RelativeCase{"http://h/a//b", "..", "http://h/a/"},
                    RelativeCase{"http://h/a/b?q#f", "", "http://h/a/b?q"},
                    RelativeCase{"http://h/a/b?q", "#g", "http://h/a/b?q#g"},
                    RelativeCase{"http://h/a/b?q", "?r", "http://h/a/b?r"},
                    RelativeCase{"http://u:p@h:81/a", "b", "http://u:p@h:81/b"},
                    RelativeCase{"http://h/a", "//other/x", "http://other/x"},
                    RelativeCase{"http://h/a", "https:x", "https://x/"},
                    RelativeCase{"http://h/a", "http:x", "http://h/x"},
                    RelativeCase{"kestrum://h", "x", "kestrum://h/x"},
                    RelativeCase{"kestrum:/.//p/q", "r", "kestrum:/.//p/r"},
                    RelativeCase{"about:blank", "#top", "about:blank#top"},
                    RelativeCase{"file:///C:/a/b", "/d", "file:///C:/d"},
                    RelativeCase{"file:///C:/a/b", "../../..", "file:///C:/"},
                    RelativeCase{"file://host/p", "q", "file://host/q"}));

// The path of a mailto address is one opaque text without segments, so there is nothing to resolve
// a path or a query against. Only a fragment can be attached.
TEST(RelativeToParsedBase, OpaquePathBaseTakesOnlyFragments) {
    const std::optional<url::Url> base = url::parse("mailto:x@example.com");
    ASSERT_TRUE(base);
    EXPECT_FALSE(url::parse("other", &*base));
    EXPECT_FALSE(url::parse("?q", &*base));
    EXPECT_EQ(url::parse("#f", &*base)->href(), "mailto:x@example.com#f");
}

// The path member and the href are listed separately because they can differ by more than the
// prefix: the path //b serialises as kestrum:/.//b.
struct PathCase {
    const char* input;
    const char* path;
    bool opaque;
    const char* href;
};

class PathForms : public testing::TestWithParam<PathCase> {};

TEST_P(PathForms, SerialiseAsBrowsersDo) {
    const PathCase& c = GetParam();
    const std::optional<url::Url> u = url::parse(c.input);
    ASSERT_TRUE(u) << c.input;
    EXPECT_EQ(u->path, c.path);
    EXPECT_EQ(u->opaque_path, c.opaque);
    EXPECT_EQ(u->href(), c.href);
    // The href goes through the parser a second time and must come out unchanged, so escapes are
    // not escaped again and dot segments do not come back.
    const std::optional<url::Url> again = url::parse(u->href());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->href(), c.href);
}

// In kestrum:/a/../..//b the dots cancel a, leaving an empty segment and b. Written plainly, the
// path //b would read back as a host, hence the "/." before it. Backslashes separate segments only
// for special schemes such as http. An opaque path keeps inner spaces, but a space just before the
// query is written as %20. %2e counts as a dot in either case.
INSTANTIATE_TEST_SUITE_P(
    Table, PathForms,
    testing::Values(PathCase{"http://h", "/", false, "http://h/"},
                    PathCase{"http://h/a/./b/../c", "/a/c", false, "http://h/a/c"},
                    PathCase{"http://h/a/%2e/b/%2E%2e/c", "/a/c", false, "http://h/a/c"},
                    PathCase{"http://h/a/..", "/", false, "http://h/"},
                    PathCase{"http://h\\a\\b", "/a/b", false, "http://h/a/b"},
                    PathCase{"kestrum://h/a\\b", "/a\\b", false, "kestrum://h/a\\b"},
                    PathCase{"http://h/ \"<>`{}^?x", "/%20%22%3C%3E%60%7B%7D%5E", false,
                             "http://h/%20%22%3C%3E%60%7B%7D%5E?x"},
                    PathCase{"kestrum:", "", true, "kestrum:"},
                    PathCase{"kestrum://h", "", false, "kestrum://h"},
                    PathCase{"kestrum:/a/../..//b", "//b", false, "kestrum:/.//b"},
                    PathCase{"kestrum:op aque ?q", "op aque%20", true, "kestrum:op aque%20?q"},
                    PathCase{"data:text/html,<b>\x01x", "text/html,<b>%01x", true, "data:text/html,<b>%01x"},
                    PathCase{"file:c|/x", "/c:/x", false, "file:///c:/x"},
                    PathCase{"file:///c:/../..", "/c:/", false, "file:///c:/"}));

// An empty query and a missing one are different values: "?" alone gives an empty string, no "?"
// gives nullopt, and url::search returns empty text for the former. The apostrophe is escaped in
// the query of a special scheme but never in the fragment, where the backtick is escaped.
TEST(QueryAndFragment, UseTheirOwnEscapes) {
    const std::optional<url::Url> special = url::parse("http://h/?a b'\"<>#c d`'");
    ASSERT_TRUE(special);
    EXPECT_EQ(special->query, "a%20b%27%22%3C%3E");
    EXPECT_EQ(special->fragment, "c%20d%60'");
    EXPECT_EQ(url::parse("kestrum://h/?'")->query, "'");  // only special schemes escape '
    EXPECT_EQ(url::parse("http://h/?")->query, "");
    EXPECT_EQ(url::search(*url::parse("http://h/?")), "");
    EXPECT_EQ(url::parse("http://h/")->query, std::nullopt);
    EXPECT_EQ(url::parse("http://h/#")->href(), "http://h/#");
}

// The last @ ends the user information and the first colon splits it. Here the password is
// pa:ss@w, so its own colon and @ come out escaped. An empty name with an empty password
// disappears from the href, and user information without a host fails.
TEST(UserInfo, IsEscapedAndSplitAtTheFirstColon) {
    const std::optional<url::Url> u = url::parse("http://us er:pa:ss@w@h/");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->username, "us%20er");
    EXPECT_EQ(u->password, "pa%3Ass%40w");
    EXPECT_EQ(u->host, "h");
    EXPECT_EQ(url::parse("http://:@h/")->href(), "http://h/");
    EXPECT_FALSE(url::parse("http://user@/"));
}

// A blob address takes the origin of the address inside it, but one level deep only: a blob within
// a blob gives null.
TEST(Origin, IsTheTupleForWebSchemesOnly) {
    EXPECT_EQ(url::origin(*url::parse("http://127.0.0.1:8765/x?y")), "http://127.0.0.1:8765");
    EXPECT_EQ(url::origin(*url::parse("blob:https://a.example:8443/id")), "https://a.example:8443");
    EXPECT_EQ(url::origin(*url::parse("blob:blob:https://a/")), "null");
    EXPECT_EQ(url::origin(*url::parse("file:///x")), "null");
    EXPECT_EQ(url::origin(*url::parse("kestrum://localhost/")), "null");
}

// Nothing here measures time, so work that grows with the square of the length would show only as
// a very slow run. The values are still checked exactly.
TEST(HugeInputs, AreHandledInOnePass) {
    std::string dots = "http://h/";
    for (int i = 0; i < 200000; ++i) dots += "a/../";
    EXPECT_EQ(url::parse(dots)->path, "/");

    std::string ats = "http://";
    for (int i = 0; i < 100000; ++i) ats += "u@";
    ats += "h/";
    const std::optional<url::Url> many_ats = url::parse(ats);
    ASSERT_TRUE(many_ats);
    EXPECT_EQ(many_ats->host, "h");
    EXPECT_EQ(many_ats->username.size(), 100000u * 4 - 3);  // "u%40" a time, the last one without

    // Long digit strings must not wrap round to a small valid number: a port of nines fails, while
    // any count of leading zeros before 8 is still port 8. The same holds for a host of ones, read
    // as an IPv4 number.
    EXPECT_FALSE(url::parse("http://h:" + std::string(100000, '9') + "/"));
    EXPECT_EQ(url::parse("http://h:" + std::string(100000, '0') + "8/")->port, 8);
    EXPECT_FALSE(url::parse("http://" + std::string(100000, '1') + "/"));
    EXPECT_FALSE(url::parse("http://[" + std::string(100000, ':') + "]/"));

    // Each round adds a label of one two-byte character and a dot, so 20000 labels go through the
    // domain conversion.
    std::string long_label;
    for (int i = 0; i < 20000; ++i) long_label += "\xC3\xA9.";
    EXPECT_TRUE(url::parse("http://" + long_label + "com/"));  // no DNS length limit on the whole name
}

// Random inputs built from the characters that steer the parser: nothing
// may crash, and whatever parses must serialise to a text that parses to
// itself.
TEST(RandomInputs, ParseToAStableSerialisation) {
    static const char* const kPieces[] = {
        "http:", "file:", "kestrum:", "a", "B", "1", "0x", ".", "..", "%2e", "/", "\\", "//", "?", "#", "@", ":",
        "[", "]", "::", "%", "%41", " ", "\t", "\x01", "C|", "c:", "\xC3\xA9", "\xFF", "\xE3\x80\x82", "localhost",
        "127.0.0.1", "8080", "'", "^", "|"};
    // The fixed seed makes a failure repeat from run to run with the same standard library, since
    // the distributions may differ between libraries.
    std::mt19937 rng(20240613);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    // Between them the two bases supply user information, a port, a query, a fragment and a drive
    // letter for relative inputs to inherit or drop.
    const std::optional<url::Url> base = url::parse("http://user:pw@base.example:81/p/q?r#s");
    const std::optional<url::Url> file_base = url::parse("file:///C:/dir/file");
    int parsed_count = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string input;
        for (int n = length(rng); n > 0; --n) input += kPieces[pick(rng)];
        // A third of the inputs have no base, a third the http one and a third the file one.
        const url::Url* chosen = (i % 3 == 0) ? nullptr : (i % 3 == 1 ? &*base : &*file_base);
        const std::optional<url::Url> u = url::parse(input, chosen);
        if (!u) continue;
        ++parsed_count;
        const std::string href = u->href();
        // No base is passed this time: the serialised text has to be absolute and stand on its
        // own.
        const std::optional<url::Url> again = url::parse(href);
        ASSERT_TRUE(again) << "input " << input << " gave " << href;
        EXPECT_EQ(again->href(), href) << "input " << input;
    }
    // Without this floor the loop would also pass if the parser refused everything, because failed
    // parses are skipped.
    EXPECT_GT(parsed_count, 1000);
}

}  // namespace
