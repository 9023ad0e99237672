/*
 * Pins down the text the log uses for durations and for paths, with tables of inputs and exact
 * outputs. Both functions are called directly, with no file or shared state involved.
 */
#include "log/log.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using kestrum_desktop::format_duration;
using kestrum_desktop::path_to_text;

// The largest unit that the duration fills at least once is chosen first, and rounding never moves
// it up: 999,600 microseconds is below a second, so it becomes 999.6 and then "1000ms", not "1s".
// The longest duration shows that half a unit cannot simply be added to the nanosecond count,
// which would overflow.
TEST(FormatDuration, UnitChosenBeforeRoundingHalvesUp)
{
    struct Case {
        nanoseconds duration;
        std::string text;
    } cases[] = {
        { milliseconds(400), "400ms" },
        { milliseconds(1400), "1s" },
        { milliseconds(1500), "2s" },
        { microseconds(999'600), "1000ms" },
        { milliseconds(2500), "3s" },
        { seconds(42), "42s" },
        { milliseconds(850), "850ms" },
        { nanoseconds(1500), "2\u00B5s" },
        { nanoseconds(1499), "1\u00B5s" },
        { nanoseconds(1000), "1\u00B5s" },
        { nanoseconds(999'999), "1000\u00B5s" },
        { nanoseconds(1'000'000), "1ms" },
        { nanoseconds(999'999'999), "1000ms" },
        { seconds(1), "1s" },
        { nanoseconds(999), "999ns" },
        { nanoseconds(0), "0ns" },
        { nanoseconds(1), "1ns" },
        { hours(2), "7200s" },
        { nanoseconds::max(), "9223372037s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_duration(c.duration), c.text) << c.duration.count() << " ns";
}

TEST(FormatDuration, MicroSignIsU00B5)
{
    EXPECT_EQ(format_duration(microseconds(12)), "12\xC2\xB5s");
}

// A cut-off but so far valid start counts as one error: E4 B8 gives one replacement. Where the
// second byte can never follow the first, each byte counts alone: ED A0 80 gives three.
TEST(PathToText, InvalidBytesBecomeReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        { "/home/user/.local/share/app.kestrum.desktop/logs", "/home/user/.local/share/app.kestrum.desktop/logs" },
        { "/home/用户/日志 ü", "/home/用户/日志 ü" },
        { "/tmp/bad\xFF", "/tmp/bad" + fffd },
        { "/a\xC3", "/a" + fffd },                          // cut-off sequence
        { "/a\xE4\xB8/b", "/a" + fffd + "/b" },              // cut-off three-byte sequence: one replacement
        { "\xF0\x9F\x98", fffd },                            // cut-off four-byte sequence
        { "\xED\xA0\x80", fffd + fffd + fffd },              // surrogate half
        { "\xC0\xAF", fffd + fffd },                         // overlong
        { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd },   // beyond U+10FFFF
        { "\x80x", fffd + "x" },
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },          // valid four-byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_to_text(c.bytes), c.text);
}
