#pragma once

// The web view's context menu keeps what edits and copies; everything that
// loads, opens, downloads or navigates goes.

#include <webkit2/webkit2.h>

namespace platform {

// True for a stock action the menu may show. Inspect Element only with
// `developer_tools`.
bool context_menu_action_allowed(WebKitContextMenuAction action, bool developer_tools);

// Removes every item whose action is not allowed (custom items included),
// filters submenus the same way and drops those left empty, and drops
// separators left at an end or doubled.
void keep_editing_items(WebKitContextMenu* menu, bool developer_tools);

} // namespace platform
