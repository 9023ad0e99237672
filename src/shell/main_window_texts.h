#pragma once

#include "window/window_texts.h"

namespace kestrum_desktop {

// The words the main window shows of its own, in Chinese.
window::WindowTexts main_window_texts();

} // namespace kestrum_desktop
