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

NormalGeometry::NormalGeometry(int width, int height, std::optional<WindowPosition> position)
    : normal_ { width, height, position }
    , settled_(normal_)
{
}

bool NormalGeometry::configured(int width, int height, std::optional<WindowPosition> position, bool unsized)
{
    bool changed = state_changed(unsized, width, height);
    if (unsized_) {
        note_unsized(width, height);
        return changed;
    }
    if (leaving_) {
        // The old large size once more; the normal size follows.
        if (width == unsized_width_ && height == unsized_height_)
            return changed;
        leaving_ = false;
    }
    if (width <= 0 || height <= 0)
        return changed;
    Geometry now { width, height, position ? position : normal_.position };
    if (now == normal_)
        return changed;
    normal_ = now;
    return true;
}

bool NormalGeometry::state_changed(bool unsized, int width, int height)
{
    if (unsized == unsized_)
        return false;
    unsized_ = unsized;
    leaving_ = !unsized;
    if (!unsized)
        return false;
    unsized_width_ = 0;
    unsized_height_ = 0;
    bool changed = false;
    // The configure of the unsized size came before the state that
    // explains it: what it brought is not a normal geometry. (A resize
    // that had not settled when the state changed goes with it.)
    if (normal_.width == width && normal_.height == height && normal_ != settled_) {
        normal_ = settled_;
        changed = true;
    }
    note_unsized(width, height);
    return changed;
}

void NormalGeometry::note_unsized(int width, int height)
{
    // The normal size while still unsized is the way back, not a large size.
    if (width == normal_.width && height == normal_.height)
        return;
    unsized_width_ = width;
    unsized_height_ = height;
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
