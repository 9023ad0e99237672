/*
 * Turns the host text of an address into its stored form by one of three routes: bracketed IPv6,
 * opaque host or domain. The domain route decodes escapes, converts to ASCII and only then looks
 * for an IPv4 number, so each step works on the output of the one before.
 */
#include "url/host_parser.h"

#include "url/code_points.h"
#include "url/domain_to_ascii.h"
#include "url/ipv4.h"
#include "url/ipv6.h"
#include "url/percent_encoding.h"

namespace url::detail {

namespace {

std::optional<std::string> parse_opaque_host(std::u32string_view input) {
    std::string out;
    for (char32_t c : input) {
        // Tested before encoding, because a forbidden control character would otherwise be escaped
        // and accepted. '%' is not in this set, so escapes already present stay as written.
        if (is_forbidden_host_code_point(c)) return std::nullopt;
        percent_encode(c, EncodeSet::c0_control, out);
    }
    return out;
}

}  // namespace

std::optional<std::string> parse_host(std::u32string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == U'[') {
        if (input.size() < 2 || input.back() != U']') return std::nullopt;
        const std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return "[" + serialize_ipv6(*address) + "]";
    }
    if (is_opaque) return parse_opaque_host(input);
    // Only a domain must be non-empty; an empty opaque host gives an empty string.
    if (input.empty()) return std::nullopt;

    // Escapes count as the characters they stand for: "%41" is "a", and an
    // escaped invalid byte becomes U+FFFD, which IDNA refuses.
    const std::string domain = to_utf8(utf8_decode(percent_decode(to_utf8(input))));
    std::optional<std::string> ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) return std::nullopt;
    if (ends_in_a_number(*ascii_domain)) {
        const std::optional<std::uint32_t> address = parse_ipv4(*ascii_domain);
        if (!address) return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

}  // namespace url::detail
