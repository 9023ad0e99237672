/*
 * Converts IPv6 text to eight 16-bit pieces and back. The parser fills pieces from the left and
 * remembers in compress where "::" stood; once the input ends, it moves the pieces written after
 * that point to the right end. A dotted tail goes to parse_embedded_ipv4(), which advances the
 * same pointer and piece index. The serialiser finds the zero run to shorten first, then writes
 * the pieces in one pass.
 */
#include "url/ipv6.h"

#include "url/code_points.h"

#include <utility>

namespace url::detail {

namespace {

// Lies outside the Unicode range, so a read past the end matches no digit, ':' or '.' and needs no
// bounds test of its own.
constexpr char32_t kEof = static_cast<char32_t>(-1);

// Reads the dotted IPv4 tail of an IPv6 address into two pieces.
bool parse_embedded_ipv4(std::u32string_view input, std::size_t& pointer, Ipv6Address& address,
                         std::size_t& piece_index) {
    auto at = [&](std::size_t i) { return i < input.size() ? input[i] : kEof; };
    // The four bytes fill two pieces, so 6 is the last index at which they fit.
    if (piece_index > 6) return false;
    int numbers_seen = 0;
    while (at(pointer) != kEof) {
        if (numbers_seen > 0) {
            if (at(pointer) == U'.' && numbers_seen < 4) {
                ++pointer;
            } else {
                return false;
            }
        }
        if (!is_ascii_digit(at(pointer))) return false;
        // -1 means no digit yet, which tells a lone "0" (allowed) from a leading zero.
        int piece = -1;
        while (is_ascii_digit(at(pointer))) {
            const int number = static_cast<int>(at(pointer) - U'0');
            if (piece == -1) {
                piece = number;
            } else if (piece == 0) {
                return false;  // no leading zeros
            } else {
                piece = piece * 10 + number;
            }
            if (piece > 255) return false;
            ++pointer;
        }
        // Two numbers share one piece: for "192.168" it becomes 192, then 192 * 256 + 168 =
        // 0xC0A8.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
    }
    return numbers_seen == 4;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::u32string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    auto at = [&](std::size_t i) { return i < input.size() ? input[i] : kEof; };

    if (at(pointer) == U':') {
        if (at(pointer + 1) != U':') return std::nullopt;
        pointer += 2;
        // Skips one piece, which stays zero, so "::" stands for at least one piece.
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != kEof) {
        if (piece_index == 8) return std::nullopt;
        // The colon that ends a piece is consumed further down, so a colon seen here is the second
        // one of a "::", which may occur only once.
        if (at(pointer) == U':') {
            if (compress) return std::nullopt;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == U'.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hexadecimal are really the first decimal number, so go back
            // and read them again.
            pointer -= length;
            if (!parse_embedded_ipv4(input, pointer, address, piece_index)) return std::nullopt;
            break;
        }
        if (at(pointer) == U':') {
            ++pointer;
            // A single colon must have a piece after it: "1:" fails, while "1::" stops at its
            // first colon with another still to come.
            if (at(pointer) == kEof) return std::nullopt;
        } else if (at(pointer) != kEof) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // For "1::2" the pieces are 1, 0, 2 with compress 2 and piece_index 3, so a single swap
        // exchanges index 2 with index 7. Working from the right end keeps the moved pieces in
        // order.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of zero pieces, if it is at least two long.
    std::optional<std::size_t> compress;
    // Starting at 1 with a strict comparison leaves a lone zero piece alone and lets the first of
    // two equal runs win.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) ++end;
        if (end - i > best_length) {
            best_length = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (compress == i) {
            // Past index 0, the piece before has already written one ':', so one more completes
            // the "::".
            out += (i == 0) ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string piece;
        unsigned value = address[i];
        // The body runs once even for zero, so a zero piece is written as "0".
        do {
            piece.insert(piece.begin(), kHex[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        out += piece;
        if (i != 7) out.push_back(':');
    }
    return out;
}

}  // namespace url::detail
