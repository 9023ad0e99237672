#include "url/domain_to_ascii.h"

#include "url/code_points.h"
#include "url/idna_label.h"

#include <algorithm>

namespace url::detail {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
        case U'\0': case U'\t': case U'\n': case U'\r': case U' ': case U'#': case U'/': case U':':
        case U'<': case U'>': case U'?': case U'@': case U'[': case U'\\': case U']': case U'^': case U'|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // IDNA maps no ASCII character to anything but its lower-case form, so a
    // forbidden ASCII character now is one in the result too; checking first
    // also keeps NUL away from the C library.
    for (char c : domain) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
    }
    std::string result;
    if (is_ascii(domain)) {
        result = ascii_lowercase(domain);
    } else {
        // Label by label, so that the total length is not limited the way DNS
        // limits it; libidn2 checks each label on its own in any case.
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = domain.find('.', start);
            const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
            if (is_ascii(label)) {
                result += ascii_lowercase(label);
            } else {
                const std::optional<std::string> ascii = idna_label_to_ascii(label);
                if (!ascii) return std::nullopt;
                result += *ascii;
            }
            if (dot == std::string_view::npos) break;
            result.push_back('.');
            start = dot + 1;
        }
    }
    if (result.empty()) return std::nullopt;
    for (char c : result) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || is_forbidden_domain_code_point(byte)) return std::nullopt;
    }
    return result;
}

}  // namespace url::detail
