#pragma once

// Texts from outside (engine messages, page addresses) cut to a size that a
// log line and the splash page can carry. A cut text ends in "…"; a cut never
// falls inside a UTF-8 character.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum_desktop {

// `text` when it has at most `limit` characters; otherwise its first `limit`
// characters followed by "…".
std::string cut_to_characters(std::string_view text, std::size_t limit);

// `text` when it has at most `limit` bytes; otherwise its longest start of at
// most `limit` bytes that ends on a character boundary, followed by "…".
std::string cut_to_bytes(std::string_view text, std::size_t limit);

} // namespace kestrum_desktop
