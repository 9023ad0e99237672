#pragma once

// What a window shows on its way from the splash to a test workbench page,
// read from its pixels: the test page's green bar (rgb(51, 170, 102)), one
// colour alone (nothing: a blank window), or anything else (the splash, with
// its grid, its card and its tile).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

enum class Sight { nothing, splash, workbench };

// `pixel(x, y)` gives 0xRRGGBB; every fourth pixel each way is looked at.
Sight sight_of(int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel);

// "splash workbench ", for a failure message.
std::string sights_text(const std::vector<Sight>& sights);

} // namespace test_support
