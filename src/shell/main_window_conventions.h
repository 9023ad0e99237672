#pragma once

#include "platform/gtk/application.h"

namespace kestrum_desktop {

// Fills in what the main window needs beyond its pages: the remembered state
// and where it is saved, which page the reload keys reload, the permission
// policy and the window's Chinese texts. Call after the page-load hook is set.
void add_window_conventions(platform::WindowSettings& settings, const platform::AppHandle& app);

} // namespace kestrum_desktop
