#pragma once

// What a window remembers between runs, and the arithmetic that puts it back
// on a screen: the size fitted into a work area, the page zoom in the steps
// a browser takes. No display is needed here.

#include <optional>

namespace window {

struct WindowPosition {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPosition&) const = default;
};

struct WindowState {
    // The unmaximised inner size, logical pixels.
    int width = 0;
    int height = 0;
    // The unmaximised top-left corner, where the display server reveals it.
    std::optional<WindowPosition> position;
    bool maximized = false;
    // Page zoom, 1.0 = 100 %.
    double zoom = 1.0;
    bool operator==(const WindowState&) const = default;
};

struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A minimum side on a screen whose work area has `area_side` on that axis:
// the minimum, or the whole side where the screen is smaller (no area known:
// the minimum).
int minimum_within(int minimum, int area_side);

// `state` made to fit `work_area`: a size no larger than the area and no
// smaller than the minimum, which gives way where the area is smaller
// still, and a position, when there is one, that keeps the whole window
// inside the area.
WindowState fit_into_work_area(WindowState state, const ScreenArea& work_area, int min_width, int min_height);

inline constexpr double min_zoom = 0.5;
inline constexpr double max_zoom = 3.0;

// The normal (unmaximised) size and place of a window, from what the window
// manager says in the order it says it. Its new state and the configures of
// the new size come separately and in either order; leaving a maximised,
// full-screen or tiled state, it often configures the old large size once
// more (with its frame back on) before the normal one.
class NormalGeometry {
public:
    NormalGeometry(int width, int height, std::optional<WindowPosition> position);

    // A configure: the window's size and, where known, its place now;
    // `unsized` when its state is maximised, full screen or tiled. True
    // when the normal geometry changed.
    bool configured(int width, int height, std::optional<WindowPosition> position, bool unsized);
    // The state went into or out of maximised, full screen or tiled while
    // the window had the size `width` × `height`. True when the normal
    // geometry changed.
    bool state_changed(bool unsized, int width, int height);
    // The normal geometry has been kept for a while (reported).
    void settled() { settled_ = normal_; }
    // Neither unsized nor still at the size it had while unsized: the size
    // the window has now is its normal one.
    bool normal_now() const { return !unsized_ && !leaving_; }

    int width() const { return normal_.width; }
    int height() const { return normal_.height; }
    const std::optional<WindowPosition>& position() const { return normal_.position; }

private:
    void note_unsized(int width, int height);

    struct Geometry {
        int width = 0;
        int height = 0;
        std::optional<WindowPosition> position;
        bool operator==(const Geometry&) const = default;
    };
    Geometry normal_;
    Geometry settled_;
    bool unsized_ = false;
    // Out of the unsized state, and no configure of another size yet.
    bool leaving_ = false;
    // The last size it had while unsized, other than the normal one.
    int unsized_width_ = 0;
    int unsized_height_ = 0;
};

// `zoom` kept within min_zoom..max_zoom; 1.0 for a value that is not a number.
double clamp_zoom(double zoom);
// The next zoom step above (direction > 0) or below (direction < 0) `zoom`,
// as browsers step: 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250,
// 300 %. At either end the zoom stays where it is.
double next_zoom_step(double zoom, int direction);

} // namespace window
