/*
 * Cuts a web view's context menu down to an allow-list of stock actions. keep_editing_items()
 * works from the inside out: submenus are filtered first, then forbidden items and emptied
 * submenus go, and the separators are tidied last, once it is known what stands between them.
 */
#include "platform/gtk/context_menu_filter.h"

#include <vector>

namespace platform {

// An allow-list: an action not named here, including one a newer WebKit adds, is refused until it
// gets a case.
bool context_menu_action_allowed(WebKitContextMenuAction action, bool developer_tools)
{
    switch (action) {
    // Editing and copying.
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
    // Spelling, input methods and text styling of an editable field.
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
        return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        return developer_tools;
    // Everything else loads, opens, downloads, navigates or drives media;
    // custom items are unknown, so they go too.
    default:
        return false;
    }
}

namespace {

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

// One pass finds the strays: for separator, Copy, separator, separator, Paste, separator it dooms
// the first and the fourth, then the last one after the loop. A menu of nothing but separators
// ends up empty, as `last_kept` never gets set.
void drop_stray_separators(WebKitContextMenu* menu)
{
    std::vector<WebKitContextMenuItem*> doomed;
    WebKitContextMenuItem* last_kept = nullptr;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        // A separator goes at the start and after another separator.
        if (is_separator(item) && (!last_kept || is_separator(last_kept)))
            doomed.push_back(item);
        else
            last_kept = item;
    }
    // The loop keeps a separator after an item without knowing whether another item follows; if
    // none did, it is the last one kept.
    if (last_kept && is_separator(last_kept))
        doomed.push_back(last_kept);
    // Removed only after the walk, which follows the menu's own list nodes.
    for (auto* item : doomed)
        webkit_context_menu_remove(menu, item);
}

} // namespace

// With Open Link, separator, Copy, separator, Reload, the first pass removes both outer items and
// the tidying both separators, which leaves Copy alone. The same happens at each submenu level.
void keep_editing_items(WebKitContextMenu* menu, bool developer_tools)
{
    std::vector<WebKitContextMenuItem*> doomed;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        // Separators carry no action to judge; were they to reach the check below, they could be
        // removed between two items that stay.
        if (is_separator(item))
            continue;
        // A submenu's own item does nothing: it stays while it holds something.
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            keep_editing_items(submenu, developer_tools);
            // Counted after the recursive call, which has also removed stray separators, so a
            // submenu left with separators alone counts as empty here.
            if (webkit_context_menu_get_n_items(submenu) == 0)
                doomed.push_back(item);
            continue;
        }
        if (!context_menu_action_allowed(webkit_context_menu_item_get_stock_action(item), developer_tools))
            doomed.push_back(item);
    }
    // Removing drops the menu's reference, so collect first.
    for (auto* item : doomed)
        webkit_context_menu_remove(menu, item);
    // Has to follow the removals, since these are what leave separators side by side or at an end.
    drop_stray_separators(menu);
}

} // namespace platform
