#pragma once

// How a fuzz target reports a broken property. Under libFuzzer the report
// aborts, so the input is saved as a crash reproducer; in the regression
// test it becomes a test failure naming the input file.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

[[noreturn]] void fail(std::string_view property, std::string_view detail);

inline void expect(bool holds, std::string_view property, std::string_view detail = {})
{
    if (!holds)
        fail(property, detail);
}

// The targets: each takes one input and checks its properties.
int url_one_input(const std::uint8_t* data, std::size_t size);
int event_line_one_input(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
