#include "url/idna_label.h"

#include "url/code_points.h"

#include <idn2.h>

#include <memory>

namespace url::detail {

namespace {

struct IdnFree {
    void operator()(char* p) const { idn2_free(p); }
};

std::optional<std::string> lookup(const std::string& label, int flags, int* rc_out = nullptr) {
    char* raw = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(label.c_str()), reinterpret_cast<uint8_t**>(&raw),
                                  flags);
    const std::unique_ptr<char, IdnFree> owned(raw);
    if (rc_out != nullptr) *rc_out = rc;
    if (rc != IDN2_OK || raw == nullptr) return std::nullopt;
    return std::string(raw);
}

// The only characters that transitional and non-transitional processing
// map differently.
bool is_deviation_character(char32_t c) { return c == 0xDF || c == 0x3C2 || c == 0x200C || c == 0x200D; }

// The blocks of the right-to-left scripts (and their presentation forms and
// digits), wide enough to hold every character of bidi class R, AL or AN.
bool is_in_right_to_left_block(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

}  // namespace

std::optional<std::string> idna_label_to_ascii(std::string_view label) {
    const std::string text(label);
    int rc = IDN2_OK;
    std::optional<std::string> ascii = lookup(text, IDN2_NONTRANSITIONAL, &rc);
    if (ascii || rc != IDN2_DISALLOWED) return ascii;

    // libidn2 also refuses what IDNA2008 disallows, such as symbols and emoji
    // (☃, 💩), which UTS #46 and browsers accept. Its transitional mode maps
    // with the same table and refuses what UTS #46 disallows, but skips the
    // IDNA2008 test, the joiner check and the bidi check. It stands in only
    // where those skipped checks cannot matter: no deviation character
    // (which would map differently, and includes the joiners) and no
    // right-to-left character.
    for (char32_t c : utf8_decode(label)) {
        if (is_deviation_character(c) || is_in_right_to_left_block(c)) return std::nullopt;
    }
    return lookup(text, IDN2_TRANSITIONAL);
}

}  // namespace url::detail
