#pragma once

// The web view's context menu keeps the items the program listed; every
// other one goes.

#include "window/chrome/context_menu_action.h"

#include <webkit2/webkit2.h>

namespace window {

// The name of a stock action; Other for a custom item.
ContextMenuAction context_menu_action(WebKitContextMenuAction action);

// Removes every item whose action is not in `kept` (custom items included
// unless Other is), filters submenus the same way and drops those left
// empty, and drops separators left at an end or doubled.
void keep_menu_items(WebKitContextMenu* menu, const ContextMenuActions& kept);

} // namespace window
