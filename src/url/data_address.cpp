/*
 * Takes a data address apart and turns its content back into bytes. Splitting only moves views
 * over the caller's text, so that text must outlive the resulting parts. Both decoders pull their
 * input from one percent reader, which lets base64 symbols be escaped themselves, and both watch a
 * byte limit and a stop token as they go. The size count reads the content directly, without
 * building any output.
 */
#include "url/data_address.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace url {

namespace {

// Only `text` is folded, so `lower` must already be in lower case.
bool equal_ignoring_case(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

bool is_ascii_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Gives -1 for a character that is no hex digit, which callers test before they combine two
// digits.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What each byte is to base64.
constexpr std::uint8_t pad = 64, space = 65, invalid = 66;

// Symbols get their values 0 to 63 and every other class is 64 or more, so `value < pad` means a
// symbol. Bytes that are not listed, including all from 0x80 up, stay invalid.
constexpr std::array<std::uint8_t, 256> base64_table = [] {
    std::array<std::uint8_t, 256> table {};
    table.fill(invalid);
    const char* symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(symbols[i])] = i;
    table['='] = pad;
    for (char c : { '\t', '\n', '\f', '\r', ' ' })
        table[static_cast<unsigned char>(c)] = space;
    return table;
}();

// The parser drops tabs and newlines wherever they are in an address.
bool dropped_by_parser(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Checks for a stop between steps of this many input bytes.
constexpr std::size_t stop_step = 1 << 20;

// Steps through percent-encoded text byte by byte: "%41" is one byte, a
// '%' without two hex digits after it stands for itself.
class PercentReader {
public:
    explicit PercentReader(std::string_view text) : text_(text) {}

    // The next byte, or -1 at the end.
    int next()
    {
        // Only raw tabs and newlines are passed over here. An escaped one such as "%0A" still
        // comes out as byte 10, which the base64 decoder then skips as space.
        while (at_ < text_.size() && dropped_by_parser(text_[at_]))
            ++at_;
        if (at_ >= text_.size())
            return -1;
        char c = text_[at_];
        // Both digits must lie inside the text: "%4" at the very end gives '%' and then '4'.
        if (c == '%' && at_ + 2 < text_.size()) {
            int high = hex_value(text_[at_ + 1]), low = hex_value(text_[at_ + 2]);
            if (high >= 0 && low >= 0) {
                at_ += 3;
                return high * 16 + low;
            }
        }
        ++at_;
        // The unsigned cast keeps bytes from 0x80 up positive, so none is mistaken for the -1 that
        // marks the end.
        return static_cast<unsigned char>(c);
    }
    std::size_t position() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

DecodedData decode_percent(std::string_view content, std::size_t limit, const std::stop_token& stop)
{
    std::string out;
    out.reserve(std::min(content.size(), limit));
    PercentReader reader(content);
    std::size_t next_check = stop_step;
    for (int byte = reader.next(); byte >= 0; byte = reader.next()) {
        // Tested before the push, so content of exactly `limit` bytes succeeds and only one byte
        // more fails.
        if (out.size() == limit)
            return DataTooLarge {};
        out.push_back(static_cast<char>(byte));
        // An escape moves the position by three and may jump over the mark, hence the comparison
        // with >= rather than equality.
        if (reader.position() >= next_check) {
            if (stop.stop_requested())
                return DataStopped {};
            next_check += stop_step;
        }
    }
    return out;
}

// Gathers six bits per symbol in `quad` and writes three bytes after every fourth symbol. What is
// left at the end is settled by the symbol and padding counts.
DecodedData decode_base64(std::string_view content, std::size_t limit, const std::stop_token& stop)
{
    std::string out;
    // The extra 3 covers an incomplete last group: 7 characters reserve 6 bytes and yield at most
    // 5.
    out.reserve(std::min(content.size() / 4 * 3 + 3, limit));
    PercentReader reader(content);
    std::size_t next_check = stop_step;
    std::uint32_t quad = 0;
    std::size_t symbols = 0, pads = 0;
    auto room_for = [&](std::size_t bytes) { return out.size() + bytes <= limit; };
    for (int byte = reader.next(); byte >= 0; byte = reader.next()) {
        std::uint8_t value = base64_table[static_cast<unsigned char>(byte)];
        if (value == space)
            continue;
        if (value == invalid)
            return DataMalformed {};
        // Padding is only counted here; whether the count is right can be told only once the input
        // has ended.
        if (value == pad) {
            ++pads;
            continue;
        }
        // A symbol after padding.
        if (pads > 0)
            return DataMalformed {};
        quad = (quad << 6) | value;
        if (++symbols % 4 == 0) {
            if (!room_for(3))
                return DataTooLarge {};
            // The casts keep the low eight bits, so each shift picks one byte of the 24.
            out.push_back(static_cast<char>(quad >> 16));
            out.push_back(static_cast<char>(quad >> 8));
            out.push_back(static_cast<char>(quad));
            quad = 0;
        }
        if (reader.position() >= next_check) {
            if (stop.stop_requested())
                return DataStopped {};
            next_check += stop_step;
        }
    }
    // One or two '=' may end it, when they complete the last four.
    if (pads > 2 || (pads > 0 && (symbols + pads) % 4 != 0))
        return DataMalformed {};
    // Leftover symbols decode with or without padding. One alone carries six bits, too few for a
    // byte.
    switch (symbols % 4) {
    case 1:
        return DataMalformed {};
    case 2:
        if (!room_for(1))
            return DataTooLarge {};
        // Two symbols hold 12 bits: the upper eight are the byte and the lower four are dropped.
        out.push_back(static_cast<char>(quad >> 4));
        break;
    case 3:
        if (!room_for(2))
            return DataTooLarge {};
        // Three symbols hold 18 bits, of which the last two are dropped. "aGk=" has the values 26,
        // 6 and 36, which give the bytes 104 and 105, "hi".
        out.push_back(static_cast<char>(quad >> 10));
        out.push_back(static_cast<char>(quad >> 2));
        break;
    default:
        break;
    }
    return out;
}

} // namespace

// For "text/plain;base64,aGk=" the marker and then the ';' are cut from the end, leaving
// "text/plain" as the media type.
DataAddress split_data_path(std::string_view path)
{
    DataAddress address;
    auto comma = path.find(',');
    address.has_comma = comma != std::string_view::npos;
    std::string_view media_type = path.substr(0, comma);
    address.content = address.has_comma ? path.substr(comma + 1) : path.substr(path.size());
    // Stored before any trimming, so the early returns below leave the media type as written.
    address.media_type = media_type;
    // ";base64" at the end, maybe with spaces after the ';' and around it all.
    std::string_view rest = media_type;
    while (!rest.empty() && is_ascii_whitespace(rest.back()))
        rest.remove_suffix(1);
    constexpr std::string_view marker = "base64";
    if (rest.size() < marker.size() || !equal_ignoring_case(rest.substr(rest.size() - marker.size()), marker))
        return address;
    rest.remove_suffix(marker.size());
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    // Without the ';' the word is part of the media type: "base64,aGk=" is not read as base64.
    if (rest.empty() || rest.back() != ';')
        return address;
    rest.remove_suffix(1);
    address.media_type = rest;
    address.base64 = true;
    return address;
}

std::optional<DataAddress> split_data_address(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    // Without the unsigned cast, bytes from 0x80 up could compare as negative and be trimmed too.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    constexpr std::string_view scheme = "data:";
    if (text.size() < scheme.size() || !equal_ignoring_case(text.substr(0, scheme.size()), scheme))
        return std::nullopt;
    text.remove_prefix(scheme.size());
    // The fragment goes first, so a comma after '#' does not count: "data:a#b,c" has no content.
    return split_data_path(text.substr(0, text.find('#')));
}

std::size_t data_content_size(const DataAddress& address)
{
    std::string_view content = address.content;
    if (address.base64) {
        std::size_t symbols = 0;
        for (char c : content) {
            auto value = base64_table[static_cast<unsigned char>(c)];
            symbols += value < pad ? 1 : 0;
        }
        // Padding is not counted as a symbol, so "aGk=" gives 3 * 3 / 4 = 2.
        return symbols * 3 / 4;
    }
    // Each "%XX" is one byte; everything else one byte each.
    std::size_t escapes = 0;
    const char* begin = content.data();
    const char* end = begin + content.size();
    for (const char* at = begin; at < end;) {
        const void* found = std::memchr(at, '%', static_cast<std::size_t>(end - at));
        if (!found)
            break;
        const char* percent = static_cast<const char*>(found);
        if (end - percent > 2 && hex_value(percent[1]) >= 0 && hex_value(percent[2]) >= 0) {
            ++escapes;
            at = percent + 3;
        } else {
            // Moves on by one character only, since the next may itself begin an escape, as in
            // "%%41".
            at = percent + 1;
        }
    }
    // Each escape takes three characters for one byte: "a%41b" is 5 - 2 = 3 bytes.
    return content.size() - 2 * escapes;
}

DecodedData decode_data_content(const DataAddress& address, std::size_t limit, std::stop_token stop)
{
    if (!address.has_comma)
        return DataMalformed {};
    return address.base64 ? decode_base64(address.content, limit, stop) : decode_percent(address.content, limit, stop);
}

} // namespace url
