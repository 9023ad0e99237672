// Data addresses read from their text: their parts, the size they stand for,
// and their content decoded under a limit.

#include "url/data_address.h"
#include "window/downloads/data_download_step.h"

#include <gtest/gtest.h>

#include <string>

using namespace url;
using namespace window;

namespace {

// The decoded bytes, or what came instead.
std::string outcome(const DecodedData& decoded)
{
    // DataStopped is what remains once the other three are ruled out.
    if (const auto* bytes = std::get_if<std::string>(&decoded))
        return "bytes:" + *bytes;
    if (std::holds_alternative<DataTooLarge>(decoded))
        return "too large";
    if (std::holds_alternative<DataMalformed>(decoded))
        return "malformed";
    return "stopped";
}

std::string decoded(const std::string& text, std::size_t limit = 1000)
{
    // The address holds views into `text`, so `text` has to outlive the decoding. The default
    // limit of 1000 is well above the 256 bytes of the longest content decoded with it.
    auto address = split_data_address(text);
    return address ? outcome(decode_data_content(*address, limit)) : "not data";
}

} // namespace

TEST(DataAddress, IsTakenApartWithoutCopying)
{
    struct Row {
        std::string text;
        bool is_data;
        std::string media_type;
        bool base64;
        std::string content;
    };
    // Leading spaces and the case of the scheme and of "base64" do not matter, and "#top" is cut
    // off. The word counts only as the last parameter after a semicolon: "data:base64,aGk=" has
    // the media type "base64" and plain content. An address without a comma is still data, with
    // empty content.
    const Row rows[] = {
        { "data:text/plain,hello", true, "text/plain", false, "hello" },
        { "  DATA:text/plain;BASE64,aGk=#top", true, "text/plain", true, "aGk=" },
        { "data:;base64,aGk=", true, "", true, "aGk=" },
        { "data:text/plain; base64 ,aGk=", true, "text/plain", true, "aGk=" },
        { "data:text/plain;charset=x;base64x,aGk=", true, "text/plain;charset=x;base64x", false, "aGk=" },
        { "data:base64,aGk=", true, "base64", false, "aGk=" },
        { "data:,a,b?c", true, "", false, "a,b?c" },
        { "data:text/html", true, "text/html", false, "" },
        { "blob:http://127.0.0.1/x", false, "", false, "" },
        { "dat:x,y", false, "", false, "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto address = split_data_address(row.text);
        // An assertion, because a wrong answer here would leave the parts below without an address
        // to read. Rows that are not data stop at the next check, so their other columns are
        // unused.
        ASSERT_EQ(address.has_value(), row.is_data);
        if (!address)
            continue;
        EXPECT_EQ(address->media_type, row.media_type);
        EXPECT_EQ(address->base64, row.base64);
        EXPECT_EQ(address->content, row.content);
        // The parts are views into the text itself.
        EXPECT_GE(address->content.data(), row.text.data());
        // Empty content is held to this too: for "data:text/html" the view must still point into
        // the text, so a default view with a null pointer would fail above.
        EXPECT_LE(address->content.data() + address->content.size(), row.text.data() + row.text.size());
    }
}

TEST(DataAddress, DecodesPercentAndForgivingBase64Content)
{
    struct Row {
        std::string text;
        std::string outcome;
    };
    // A percent sign without two hex digits stays as it is, while tabs and line ends are dropped.
    // In base64, escapes are resolved first: "%62" becomes "b" and "%3D" the padding. Padding may
    // be left out, but when present it must be right: "YQ" needs two signs, so one or three are
    // malformed. A lone "Y" carries six bits, too few for a byte. A missing comma shows up only
    // here, as malformed.
    const Row rows[] = {
        { "data:,hello%20world", "bytes:hello world" },
        { "data:,%zz%4", "bytes:%zz%4" },
        { "data:,%41%42%43#%44", "bytes:ABC" },
        { "data:,a?b", "bytes:a?b" },
        { "data:,a\tb\nc", "bytes:abc" },
        { "data:,", "bytes:" },
        { "data:;base64,aGVsbG8=", "bytes:hello" },
        { "data:;base64,aGVsbG8", "bytes:hello" },
        { "data:;base64, aG Vs\nbG8 = ", "bytes:hello" },
        { "data:;base64,aGVs%62G8%3D", "bytes:hello" },
        { "data:;base64,aGk", "bytes:hi" },
        { "data:;base64,YQ==", "bytes:a" },
        { "data:;base64,", "bytes:" },
        { "data:;base64,YQ=", "malformed" },
        { "data:;base64,YQ===", "malformed" },
        { "data:;base64,Y", "malformed" },
        { "data:;base64,YQ==YQ==", "malformed" },
        { "data:;base64,a*b=", "malformed" },
        { "data:text/html", "malformed" },
        { "mailto:a@b", "not data" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(decoded(row.text), row.outcome) << row.text;
    // Every byte value comes through either way.
    std::string all, escaped;
    // Zero is among the values, so the strings hold a NUL and are built and compared by length.
    // "%", two digits and the ending NUL fill `hex` exactly.
    for (int value = 0; value < 256; ++value) {
        all += static_cast<char>(value);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", value);
        escaped += hex;
    }
    EXPECT_EQ(decoded("data:application/octet-stream," + escaped), "bytes:" + all);
    // 256 bytes make 85 groups of three and one byte over, hence the two padding signs at the end.
    const std::string all_base64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
    EXPECT_EQ(decoded("data:application/octet-stream;base64," + all_base64), "bytes:" + all);
}

TEST(DataAddress, ContentBeyondTheLimitIsNeverHeld)
{
    struct Row {
        std::string text;
        std::size_t limit;
        std::string outcome;
    };
    // The limit counts decoded bytes, not characters: "%41%42%43%44" is twelve characters but four
    // bytes and fits under 4. Content of exactly the limit passes and one byte more does not, so a
    // limit of 0 still lets empty content through. The base64 rows go over the limit both with and
    // without padding.
    const Row rows[] = {
        { "data:,abcd", 4, "bytes:abcd" },
        { "data:,abcde", 4, "too large" },
        { "data:,%41%42%43%44", 4, "bytes:ABCD" },
        { "data:,%41%42%43%44%45", 4, "too large" },
        { "data:;base64,YWJjZA==", 4, "bytes:abcd" },
        { "data:;base64,YWJjZGU=", 4, "too large" },
        { "data:;base64,YWJjZGVm", 5, "too large" },
        { "data:;base64,YWJj", 2, "too large" },
        { "data:,", 0, "bytes:" },
        { "data:,a", 0, "too large" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(decoded(row.text, row.limit), row.outcome) << row.text << " under " << row.limit;
}

TEST(DataAddress, DecodingStopsWhenAsked)
{
    std::string text = "data:;base64," + std::string(8 << 20, 'A');
    std::stop_source stop;
    // Asked before decoding starts, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_EQ(outcome(decode_data_content(*split_data_address(text), 64 << 20, stop.get_token())), "stopped");
    // Without a token the same text decodes in full: every four characters give three bytes, so 8
    // MiB of text become 6 MiB, well under the 64 MiB limit.
    EXPECT_EQ(outcome(decode_data_content(*split_data_address(text), 64 << 20)).size(), std::string("bytes:").size() + (6 << 20));
}

TEST(DataAddress, TheSizeAContentStandsForIsCountedWithoutDecoding)
{
    struct Row {
        std::string text;
        std::size_t size;
    };
    // Broken escapes count as they would decode: "%41" is one byte, "%4g" three and the last "%"
    // one, five in all. Spaces in base64 do not count: the seven characters left in "aG Vs bG8"
    // hold 42 bits, which is five whole bytes.
    const Row rows[] = {
        { "data:,abc", 3 },
        { "data:,%41%4g%", 5 },
        { "data:,%41%42", 2 },
        { "data:;base64,aGVsbG8=", 5 },
        { "data:;base64,aG Vs bG8", 5 },
        { "data:;base64,", 0 },
    };
    // Dereferenced without a check, so every row has to be a data address.
    for (const auto& row : rows)
        EXPECT_EQ(data_content_size(*split_data_address(row.text)), row.size) << row.text;
}

TEST(DataDownloadStep, SaysWhatBecomesOfADecodedContent)
{
    using Action = DataDownloadStep::Action;
    struct Row {
        std::string what;
        DecodedData decoded;
        Action action;
        std::string line;
        std::string reason;
    };
    // Only a failure carries a reason, and its line is that reason after "download failed: ". A
    // refusal has a line alone, with the limit passed below written out as "64 MiB". Decoded and
    // stopped content both leave the line empty and differ only in the action.
    const Row rows[] = {
        { "decoded", std::string("bytes"), Action::ask, "", "" },
        { "too large", DataTooLarge {}, Action::too_large, "download refused flows.json: its data address holds more than 64 MiB", "" },
        { "malformed", DataMalformed {}, Action::failed, "download failed: the data address of flows.json does not decode",
            "the data address of flows.json does not decode" },
        { "stopped", DataStopped {}, Action::drop, "", "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto step = decide_data_download(row.decoded, "flows.json", 64 << 20);
        EXPECT_EQ(step.action, row.action);
        EXPECT_EQ(step.line, row.line);
        EXPECT_EQ(step.reason, row.reason);
    }
    EXPECT_EQ(size_text(64 << 20), "64 MiB");
    EXPECT_EQ(size_text(64 << 10), "64 KiB");
    // A unit is used only when it divides the size evenly: 65536 is 64 KiB, but 65537 is given in
    // bytes.
    EXPECT_EQ(size_text((64 << 10) + 1), "65537 bytes");
    EXPECT_EQ(size_text(1), "1 byte");
}
