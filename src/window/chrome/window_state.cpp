#include "window/chrome/window_state.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace window {

int minimum_within(int minimum, int area_side) { return area_side > 0 ? std::min(minimum, area_side) : minimum; }

WindowState fit_into_work_area(WindowState state, const ScreenArea& work_area, int min_width, int min_height)
{
    if (work_area.width <= 0 || work_area.height <= 0)
        return state;
    state.width = std::max(std::min(state.width, work_area.width), minimum_within(min_width, work_area.width));
    state.height = std::max(std::min(state.height, work_area.height), minimum_within(min_height, work_area.height));
    if (state.position) {
        // A window wider than the area starts at its left edge.
        auto place = [](int at, int size, int area_at, int area_size) {
            return std::max(area_at, std::min(at, area_at + area_size - size));
        };
        state.position->x = place(state.position->x, state.width, work_area.x, work_area.width);
        state.position->y = place(state.position->y, state.height, work_area.y, work_area.height);
    }
    return state;
}

double clamp_zoom(double zoom)
{
    if (std::isnan(zoom))
        return 1.0;
    return std::clamp(zoom, min_zoom, max_zoom);
}

double next_zoom_step(double zoom, int direction)
{
    static constexpr std::array steps { 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };
    // Within a hair of a step counts as on it, so 0.6699999 goes on to 0.75.
    constexpr double near = 0.005;
    zoom = clamp_zoom(zoom);
    if (direction > 0) {
        for (double step : steps)
            if (step > zoom + near)
                return step;
        return steps.back();
    }
    if (direction < 0) {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (*it < zoom - near)
                return *it;
        return steps.front();
    }
    return zoom;
}

} // namespace window
