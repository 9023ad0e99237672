/*
 * Recognises, reads and writes IPv4 hosts. ends_in_a_number() decides whether a domain has to be
 * IPv4; parse_ipv4() then splits it on dots, reads each part in its own radix and packs the parts
 * into 32 bits, the first part highest. Both use the same splitter and number reader, so they
 * agree on trailing dots and radix prefixes.
 */
#include "url/ipv4.h"

#include "url/code_points.h"

#include <vector>

namespace url::detail {

namespace {

// Above every value a valid address part can have; larger numbers saturate
// here so that long digit strings cannot overflow.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;

// Gives at least one part whatever the input, which is why callers may use back() unchecked: ""
// gives [""], and "1.2." gives ["1", "2", ""].
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

bool is_radix_digit(char c, unsigned radix) {
    if (radix == 16) return is_ascii_hex_digit(static_cast<unsigned char>(c));
    if (radix == 8) return c >= '0' && c <= '7';
    return is_ascii_digit(static_cast<unsigned char>(c));
}

// The prefix picks the radix, so "0x7f" and "0177" both give 127. A bare "0x" leaves no digits for
// the loop and reads as 0, while a single "0" is too short for the octal case and stays decimal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        if (!is_radix_digit(c, radix)) return std::nullopt;
        value = value * radix + static_cast<unsigned>(hex_value(static_cast<unsigned char>(c)));
        // Clamping after each digit keeps the next product at or below 2^40 * 16, well inside 64
        // bits.
        if (value > kTooLarge) value = kTooLarge;
    }
    return value;
}

}  // namespace

bool ends_in_a_number(std::string_view ascii_domain) {
    std::vector<std::string_view> parts = split_on_dots(ascii_domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (char c : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
    // Digits alone are enough, even if they do not parse: "08" is no octal number, yet it marks
    // the host as IPv4, and parse_ipv4() then rejects it.
    if (all_digits) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view ascii_domain) {
    std::vector<std::string_view> parts = split_on_dots(ascii_domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const std::optional<std::uint64_t> number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // For "127.1" this is 1, so the last number must be below 2^24, and the sum is 1 + (127 << 24)
    // = 0x7F000001, which is 127.0.0.1.
    const std::size_t leading = numbers.size() - 1;
    // The last number fills all the bytes that the earlier ones leave.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (4 - leading)))) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i < leading; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
    }
    return out;
}

}  // namespace url::detail
