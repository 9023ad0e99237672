#pragma once

// Turns a host name into its ASCII form: lower case for ASCII names, and
// IDNA (UTS #46, non-transitional) processing with Punycode for names with
// non-ASCII characters, as browsers do before resolving them.

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// The forbidden code points of an opaque host (those of a domain are these,
// C0 controls, '%' and DEL).
bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

// domain is UTF-8 without invalid sequences. Gives nullopt when IDNA
// processing fails, when the result is empty, or when it holds a forbidden
// domain code point.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace url::detail
