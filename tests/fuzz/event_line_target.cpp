// The workbench server's first output line, from the bytes on the pipe to
// the verdict: read_first_line on a pipe holding the input, the UTF-8
// helpers against a decoder of their own, and check_event_line against the
// rules of the event line restated here.

#include "fuzz_check.h"

#include "engine/event_line.h"
#include "engine/first_line.h"
#include "engine/utf8_text.h"
#include "url/url.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fuzz {

namespace {

    using kestrum_desktop::EventLineAccepted;
    using kestrum_desktop::EventLineRefused;
    using kestrum_desktop::ServerFate;

    // An independent decoder: decode by the lead byte's bit pattern, then
    // refuse overlong forms, surrogates and values past U+10FFFF.
    std::optional<std::vector<char32_t>> decode(std::string_view text)
    {
        std::vector<char32_t> characters;
        for (std::size_t at = 0; at < text.size();) {
            auto lead = static_cast<unsigned char>(text[at]);
            // The count of leading one bits gives the length: 0xE5 is 1110 0101, so three bytes.
            // Continuation bytes (10xxxxxx) and leads from 0xF8 up match no pattern and get 0.
            std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
            // Checked before the continuation bytes are read, so a sequence cut off by the end of
            // the text is refused without reading past it.
            if (length == 0 || at + length > text.size())
                return std::nullopt;
            // The mask keeps the lead's payload bits: 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
            // For E5 B7 A5 the value starts as 5, becomes 0x177 with B7 and 0x5DE5 with A5.
            char32_t value = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t i = 1; i < length; ++i) {
                auto next = static_cast<unsigned char>(text[at + i]);
                if ((next & 0xC0) != 0x80)
                    return std::nullopt;
                value = (value << 6) | (next & 0x3F);
            }
            // Indexed by length, with entry 0 as filler. C0 AF decodes to 0x2F, which is below the
            // 0x80 that two bytes must reach, so it is refused as overlong.
            const char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
            if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return std::nullopt;
            characters.push_back(value);
            at += length;
        }
        return characters;
    }

    // This asks the same predicate the engine code offers, so the trimming check below shows where
    // trimming stops, not which characters count as white space.
    bool white(char32_t c)
    {
        return kestrum_desktop::is_unicode_white_space(c);
    }

    void check_utf8_helpers(std::string_view text)
    {
        auto characters = decode(text);
        expect(kestrum_desktop::is_valid_utf8(text) == characters.has_value(), "is_valid_utf8 agrees with the decoder");

        // Trimming gives a piece of the text, and trimming it again changes nothing.
        std::string_view trimmed = kestrum_desktop::trim_unicode_white_space(text);
        // Compares addresses, not content: the result must be a view into the caller's buffer,
        // even when nothing is left of the text.
        expect(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size(),
            "the trimmed text lies inside the text");
        expect(kestrum_desktop::trim_unicode_white_space(trimmed) == trimmed, "trimming twice changes nothing");

        // Text that does not decode has no character list to compare with, so it is held just to
        // the two properties above.
        if (characters) {
            // Valid text: exactly the white space at both ends goes.
            std::size_t begin = 0, end = characters->size();
            // For " a " this gives begin 1 and end 2. On text that is all white space begin runs
            // up to end, and the expected rest is empty.
            while (begin < end && white((*characters)[begin]))
                ++begin;
            while (end > begin && white((*characters)[end - 1]))
                --end;
            auto kept = decode(trimmed);
            expect(kept.has_value(), "trimmed valid text stays valid");
            expect(*kept == std::vector<char32_t>(characters->begin() + static_cast<std::ptrdiff_t>(begin),
                                characters->begin() + static_cast<std::ptrdiff_t>(end)),
                "only white space at both ends is trimmed");

            for (std::size_t count : { std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(300) }) {
                std::string_view first = kestrum_desktop::first_characters(text, count);
                auto taken = decode(first);
                expect(text.substr(0, first.size()) == first, "first_characters is a prefix");
                // A text shorter than the count is taken whole: three characters with a count of 7
                // give three.
                expect(taken && taken->size() == std::min(count, characters->size()),
                    "first_characters takes that many characters");
            }
        }
    }

    // The bytes through a real pipe, as the server would write them.
    void check_first_line(std::string_view bytes)
    {
        // One thread writes everything before it reads, so input larger than the pipe's buffer
        // would block the write for good.
        if (bytes.size() > 60000) // stays within one pipe buffer
            return;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        // A write may take fewer bytes than it was given, so the loop goes on from where the last
        // one stopped.
        for (std::size_t written = 0; written < bytes.size();) {
            ssize_t count = ::write(ends[1], bytes.data() + written, bytes.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        ::close(ends[1]);
        // The write end is closed by now, so input without a newline ends in end of file instead
        // of a read that waits forever.
        auto read = kestrum_desktop::read_first_line(ends[0]);
        ::close(ends[0]);

        auto newline = bytes.find('\n');
        std::string_view line = newline == std::string_view::npos ? bytes : bytes.substr(0, newline + 1);
        expect(!std::holds_alternative<kestrum_desktop::FirstLineUnended>(read), "a line within the limit is read whole");
        if (auto* failure = std::get_if<kestrum_desktop::FirstLineFailure>(&read)) {
            // The bytes after the newline play no part in this: a bad byte there must not make the
            // first line fail.
            expect(!decode(line).has_value(), "only a line that is not UTF-8 fails", failure->reason);
            expect(failure->reason == "stream did not contain valid UTF-8", "the UTF-8 failure text");
            return;
        }
        const auto& first = std::get<kestrum_desktop::FirstLine>(read);
        expect(first.line == line, "the first line ends at the first newline, which it keeps");
        // The reader may have taken any amount beyond the line, so this is a prefix test. For
        // "a\nbc" the buffered bytes may be empty, "b" or "bc". The check before it ensures that
        // the offset lies within the input.
        expect(bytes.substr(first.line.size()).starts_with(first.buffered), "the bytes read beyond the line follow it");
    }

    const std::string* string_member(const nlohmann::json& value, const char* name)
    {
        // The order matters: contains comes before the lookup because operator[] on a const object
        // requires the key to exist. The pointer returned refers into value and is good only as
        // long as value lives.
        if (!value.is_object() || !value.contains(name) || !value[name].is_string())
            return nullptr;
        return value[name].get_ptr<const std::string*>();
    }

    // The event line's rules, in their order.
    void check_verdict(std::string_view line)
    {
        auto verdict = kestrum_desktop::check_event_line(line);
        std::string_view trimmed = kestrum_desktop::trim_unicode_white_space(line);
        // A raw NUL is never JSON text, wherever it stands.
        nlohmann::json event = trimmed.starts_with("\xEF\xBB\xBF") || trimmed.find('\0') != std::string_view::npos
            ? nlohmann::json(nlohmann::json::value_t::discarded)
            : nlohmann::json::parse(trimmed.begin(), trimmed.end(), nullptr, false);

        const auto* refused = std::get_if<EventLineRefused>(&verdict);
        const auto* accepted = std::get_if<EventLineAccepted>(&verdict);
        if (refused)
            expect(decode(refused->message).has_value(), "the error card's text is UTF-8", refused->message);

        if (event.is_discarded()) {
            expect(refused && refused->fate == ServerFate::kill, "not JSON: refused and killed");
            expect(refused->message == "工作台没有正常启动。" + std::string(kestrum_desktop::first_characters(line, 300)),
                "not JSON: the message quotes the first 300 characters");
            return;
        }
        const bool up = event.is_object() && event.contains("ok") && event["ok"] == nlohmann::json(true);
        if (!up) {
            const std::string* message = event.is_object() && event.contains("data") ? string_member(event["data"], "message") : nullptr;
            if (!message)
                message = string_member(event, "message");
            expect(refused && refused->fate == ServerFate::kill, "not up: refused and killed");
            expect(refused->message == (message ? *message : std::string("未知错误")), "not up: the engine's own message");
            return;
        }
        const std::string* address = event.contains("data") ? string_member(event["data"], "url") : nullptr;
        if (!address) {
            expect(refused && refused->fate == ServerFate::close_input && refused->message == "工作台没有返回地址",
                "no address: refused, input closed");
            return;
        }
        // The prefix, then the parsed parts: http on 127.0.0.1, no user
        // information. The port may be gone from the parsed parts: an empty
        // one or 80 is http's own, on the same machine.
        auto parsed = address->rfind("http://127.0.0.1:", 0) == 0 ? url::parse(*address) : std::nullopt;
        bool local = parsed && parsed->scheme == "http" && parsed->host == "127.0.0.1" && parsed->username.empty()
            && parsed->password.empty();
        if (!local) {
            expect(refused && refused->fate == ServerFate::kill && refused->message == "拒绝打开非本机地址 " + *address,
                "an address elsewhere: refused and killed");
            return;
        }
        expect(accepted && accepted->address == *address, "a local address is accepted as written");
        expect(accepted->parsed.href() == parsed->href(), "the navigation goes to the address as parsed");
        expect(kestrum_desktop::is_local_workbench_address(accepted->address), "an accepted address passes the local test");
    }

} // namespace

// Runs one input through three independent checks: the text helpers get all the bytes, the pipe
// check gets them as a stream, and the verdict check gets the first line with its newline. A
// broken property leaves through fail, so reaching the end means that all of them held.
int event_line_one_input(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Given the whole input, so the helpers also meet newlines inside the text and bytes that are
    // not UTF-8.
    check_utf8_helpers(bytes);
    check_first_line(bytes);

    // What reaches the check: the first line, when it is UTF-8.
    auto newline = bytes.find('\n');
    std::string_view line = newline == std::string_view::npos ? bytes : bytes.substr(0, newline + 1);
    if (kestrum_desktop::is_valid_utf8(line))
        check_verdict(line);
    else
        (void)kestrum_desktop::check_event_line(line); // never reached so, but must not crash either
    return 0;
}

} // namespace fuzz
