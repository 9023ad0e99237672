/*
 * Runs tables of UTF-8 texts through two cutters, one limiting by characters and the other by
 * bytes. In both, a text at its limit comes back unchanged, while a longer one keeps its beginning
 * and gains an ellipsis not counted in the limit.
 */
#include "log/bounded_text.h"

#include "support/times.h"

#include <gtest/gtest.h>

#include <string>

using kestrum_desktop::cut_to_bytes;
using kestrum_desktop::cut_to_characters;
using test_support::times;

TEST(CutToCharacters, KeepsShortTextsAndCutsLongOnesAtACharacter)
{
    // Four 界 take 12 bytes yet fit a limit of 4, so counting bytes would fail here.
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        { "empty", "", 4, "" },
        { "exactly the limit", "abcd", 4, "abcd" },
        { "one over", "abcde", 4, "abcd…" },
        { "three-byte characters at the limit", times("界", 4), 4, times("界", 4) },
        { "three-byte characters over it", times("界", 5), 4, times("界", 4) + "…" },
        { "four-byte characters", times("\xF0\x9F\x98\x80", 6), 5, times("\xF0\x9F\x98\x80", 5) + "…" },
        { "mixed", "a界b界c", 3, "a界b…" },
        { "four thousand", times("错", 20000), 4000, times("错", 4000) + "…" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_to_characters(c.text, c.limit), c.expected);
    }
}

TEST(CutToBytes, KeepsShortTextsAndNeverSplitsACharacter)
{
    // In "ab界界" the second 界 spans bytes 6 to 8, so a limit of 6 keeps only 5 bytes. The address
    // prefix is 22 bytes, leaving 2026 for the p's.
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        { "exactly the limit", "abcdef", 6, "abcdef" },
        { "one over", "abcdefg", 6, "abcdef…" },
        { "limit inside a character", "ab界界", 6, "ab界…" },
        { "limit after a character", "abc界界", 6, "abc界…" },
        { "a long address", "http://127.0.0.1:8765/" + std::string(60000, 'p'), 2048,
            "http://127.0.0.1:8765/" + std::string(2048 - 22, 'p') + "…" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_to_bytes(c.text, c.limit), c.expected);
    }
}
