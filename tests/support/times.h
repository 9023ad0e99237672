#pragma once

// Long texts for tests of cutting and bounding: one piece, repeated.

#include <cstddef>
#include <string>

namespace test_support {

// `piece` written `count` times in a row.
std::string times(const std::string& piece, std::size_t count);

} // namespace test_support
