#pragma once

#include "window/chrome/context_menu_action.h"

namespace kestrum_desktop {

// What the main window's context menu keeps: what edits and copies; nothing
// in it loads or navigates. Inspect Element only with `developer_tools`.
window::ContextMenuActions main_window_menu(bool developer_tools);

} // namespace kestrum_desktop
