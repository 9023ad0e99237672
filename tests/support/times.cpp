/*
 * Builds the repeated text in one reserved buffer; a count of zero gives an empty string.
 */
#include "times.h"

namespace test_support {

std::string times(const std::string& piece, std::size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace test_support
