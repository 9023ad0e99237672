#pragma once

// IDNA processing of one non-ASCII host label with the settings browsers
// use (UTS #46, non-transitional, joiner and bidi checks, no STD3 rules),
// done by libidn2.

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// label is valid UTF-8 without '.' or NUL. Gives the ASCII form (usually
// "xn--..."), or nullopt when the label is invalid. The result may hold
// '.' when the label held a character that maps to a full stop.
std::optional<std::string> idna_label_to_ascii(std::string_view label);

}  // namespace url::detail
