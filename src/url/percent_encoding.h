#pragma once

// Percent-encoding and -decoding of address parts. Each part of an address
// escapes its own set of code points; everything outside ASCII is always
// escaped, byte by byte of its UTF-8 form.

#include <string>
#include <string_view>

namespace url::detail {

enum class EncodeSet {
    c0_control,     // opaque paths and opaque hosts
    fragment,
    query,          // queries of non-special schemes
    special_query,  // queries of special schemes: also escapes '
    path,
    userinfo,
};

bool in_encode_set(char32_t c, EncodeSet set);

// Appends c as UTF-8, escaping each byte as %XX when c is in the set.
void percent_encode(char32_t c, EncodeSet set, std::string& out);

// "%41" becomes the byte 0x41; a '%' not followed by two hex digits stays.
std::string percent_decode(std::string_view input);

}  // namespace url::detail
