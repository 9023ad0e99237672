#pragma once

// Real input for the main window in this process, through the X server
// (xdotool), as a user's keys and clicks arrive: WebKit hands a key its page
// did not handle back to the window only for such events. Touches, which
// Xvfb cannot make, enter GTK's own event handling as GDK hands them on.

#include "harness.h"

#include "window/window.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace kestrum_test {

// Types `keys` (xdotool key syntax) into the window, focused first; the
// main loop runs meanwhile, so the window takes the keys as they come.
bool type_keys(window::Window& window, const std::vector<std::string>& keys);
// The same into another window of this process (a dialog).
bool type_keys(GtkWindow* window, const std::vector<std::string>& keys);
// Presses and releases mouse `button` over the middle of the page, or
// `across` and `down` its width and height from its top left corner.
bool click_page(window::Window& window, int button, double across = 0.5, double down = 0.5);
// Turns the mouse wheel `notches` over the middle of the page, up when
// positive, holding Ctrl.
bool ctrl_wheel_page(window::Window& window, int notches);
// Pinches the touchpad over the middle of the page until its fingers are
// `scale` times as far apart as at the start, in a few steps, as GDK hands
// on a touchpad's gesture (Xvfb has no touchpad).
void pinch_page(window::Window& window, double scale);

// A finger on a touchscreen. GDK marks the events of the first finger of a
// touch as driving the pointer, and WebKit makes mouse events of each as it
// comes; of a finger that does not, it makes a click once a tap ends, and a
// scroll of a slide.
struct Touch {
    bool drives_pointer = true;
    int slide = 0; // how far the finger moves up before it lifts, in pixels
};
// Touches the middle of the page and lifts the finger. Xvfb has no
// touchscreen: the events name the pointer as their device, which WebKit
// does not look at.
void touch_page(window::Window& window, const Touch& touch);

} // namespace kestrum_test
