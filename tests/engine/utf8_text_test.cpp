#include "engine/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrum_desktop;
using namespace std::string_literals;

TEST(Utf8Validity, AcceptsWellFormedText)
{
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain ascii\n"));
    EXPECT_TRUE(is_valid_utf8("工作台 \xC2\xB5 \xF0\x9F\x98\x80"));
    EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF")); // U+10FFFF
    EXPECT_TRUE(is_valid_utf8("a\0b"s));
}

TEST(Utf8Validity, RejectsIllFormedText)
{
    for (const char* bytes : {
             "\xFF",             // never a UTF-8 byte
             "\x80",             // continuation without lead
             "\xC0\xAF",         // overlong '/'
             "\xE0\x80\xAF",     // overlong
             "\xED\xA0\x80",     // surrogate U+D800
             "\xF4\x90\x80\x80", // above U+10FFFF
             "\xE5\xB7",         // truncated
             "ok\xE5",           // truncated at the end
         })
        EXPECT_FALSE(is_valid_utf8(bytes)) << testing::PrintToString(std::string(bytes));
}

TEST(UnicodeWhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEnds)
{
    // Tab to carriage return, space, NEL, NBSP, ogham space, en quad to hair
    // space, line and paragraph separators, narrow NBSP, medium mathematical
    // space and ideographic space.
    const std::string white = "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A"
                              "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
    EXPECT_EQ(trim_unicode_white_space(white + "{ \"a\" }" + white), "{ \"a\" }");
    EXPECT_EQ(trim_unicode_white_space(white), "");
}

TEST(UnicodeWhiteSpace, KeepsCharactersWithoutTheProperty)
{
    // ZERO WIDTH SPACE, BYTE ORDER MARK and MONGOLIAN VOWEL SEPARATOR are not
    // white space; a stray byte is not either.
    for (const char* kept : { "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xE1\xA0\x8E", "\xA0" }) {
        std::string text = std::string(kept) + "x" + kept;
        EXPECT_EQ(trim_unicode_white_space(text), text) << testing::PrintToString(text);
    }
    EXPECT_EQ(trim_unicode_white_space(" \xE5\xB7\xA5 "), "\xE5\xB7\xA5");
}

TEST(FirstCharacters, CountsScalarValuesNotBytes)
{
    EXPECT_EQ(first_characters("工作台", 2), "工作");
    EXPECT_EQ(first_characters("a\xF0\x9F\x98\x80" "b", 2), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(first_characters("short", 300), "short");
    EXPECT_EQ(first_characters("", 3), "");
}
