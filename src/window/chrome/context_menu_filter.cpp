/*
 * Thins out a WebKit context menu so that just the wanted items remain. keep_menu_items walks the
 * menu, translates stock actions into the program's own names through the table and looks them up
 * in the set; for a submenu it calls itself first. When the unwanted items are gone,
 * drop_stray_separators tidies what they leave. Both walk the menu's own list, so they note the
 * items to remove and take them out afterwards.
 */
#include "window/chrome/context_menu_filter.h"

#include <vector>

namespace window {

namespace {

struct Name {
    WebKitContextMenuAction stock;
    ContextMenuAction action;
};

// An action without a row here is treated as Other, so a new enumerator needs its row too, or
// listing it has no effect.
constexpr Name names[] = {
    { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, ContextMenuAction::OpenLink },
    { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, ContextMenuAction::OpenLinkInNewWindow },
    { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, ContextMenuAction::DownloadLinkToDisk },
    { WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, ContextMenuAction::CopyLinkToClipboard },
    { WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, ContextMenuAction::OpenImageInNewWindow },
    { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, ContextMenuAction::DownloadImageToDisk },
    { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, ContextMenuAction::CopyImageToClipboard },
    { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, ContextMenuAction::CopyImageUrlToClipboard },
    { WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, ContextMenuAction::OpenFrameInNewWindow },
    { WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, ContextMenuAction::GoBack },
    { WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, ContextMenuAction::GoForward },
    { WEBKIT_CONTEXT_MENU_ACTION_STOP, ContextMenuAction::Stop },
    { WEBKIT_CONTEXT_MENU_ACTION_RELOAD, ContextMenuAction::Reload },
    { WEBKIT_CONTEXT_MENU_ACTION_COPY, ContextMenuAction::Copy },
    { WEBKIT_CONTEXT_MENU_ACTION_CUT, ContextMenuAction::Cut },
    { WEBKIT_CONTEXT_MENU_ACTION_PASTE, ContextMenuAction::Paste },
    { WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, ContextMenuAction::PasteAsPlainText },
    { WEBKIT_CONTEXT_MENU_ACTION_DELETE, ContextMenuAction::Delete },
    { WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, ContextMenuAction::SelectAll },
    { WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, ContextMenuAction::InputMethods },
    { WEBKIT_CONTEXT_MENU_ACTION_UNICODE, ContextMenuAction::Unicode },
    { WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, ContextMenuAction::InsertEmoji },
    { WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, ContextMenuAction::SpellingGuess },
    { WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, ContextMenuAction::NoGuessesFound },
    { WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, ContextMenuAction::IgnoreSpelling },
    { WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, ContextMenuAction::LearnSpelling },
    { WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, ContextMenuAction::IgnoreGrammar },
    { WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, ContextMenuAction::FontMenu },
    { WEBKIT_CONTEXT_MENU_ACTION_BOLD, ContextMenuAction::Bold },
    { WEBKIT_CONTEXT_MENU_ACTION_ITALIC, ContextMenuAction::Italic },
    { WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, ContextMenuAction::Underline },
    { WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, ContextMenuAction::Outline },
    { WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, ContextMenuAction::InspectElement },
    { WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, ContextMenuAction::OpenVideoInNewWindow },
    { WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, ContextMenuAction::OpenAudioInNewWindow },
    { WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, ContextMenuAction::CopyVideoLinkToClipboard },
    { WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, ContextMenuAction::CopyAudioLinkToClipboard },
    { WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, ContextMenuAction::ToggleMediaControls },
    { WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, ContextMenuAction::ToggleMediaLoop },
    { WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, ContextMenuAction::EnterVideoFullscreen },
    { WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, ContextMenuAction::MediaPlay },
    { WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, ContextMenuAction::MediaPause },
    { WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, ContextMenuAction::MediaMute },
    { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, ContextMenuAction::DownloadVideoToDisk },
    { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, ContextMenuAction::DownloadAudioToDisk },
};

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

// Keeps a separator only between two other items. With S for a separator, S A S S B S becomes A S
// B: the first S has nothing before it, the third follows a kept S, the last is caught after the
// loop. A menu of nothing but separators loses them all.
void drop_stray_separators(WebKitContextMenu* menu)
{
    std::vector<WebKitContextMenuItem*> doomed;
    // The last item that stays, not simply the one before: of three separators in a row, the
    // second and the third are both compared with the first.
    WebKitContextMenuItem* last_kept = nullptr;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        // A separator goes at the start and after another separator.
        if (is_separator(item) && (!last_kept || is_separator(last_kept)))
            doomed.push_back(item);
        else
            last_kept = item;
    }
    // One check is enough: the item kept before this separator cannot be one too. A kept item is
    // not yet on the list, so nothing is removed twice.
    if (last_kept && is_separator(last_kept))
        doomed.push_back(last_kept);
    for (auto* item : doomed)
        webkit_context_menu_remove(menu, item);
}

} // namespace

// Searches the table from the start; custom items and items without an action match no row.
ContextMenuAction context_menu_action(WebKitContextMenuAction action)
{
    for (const auto& name : names) {
        if (name.stock == action)
            return name.action;
    }
    return ContextMenuAction::Other;
}

// With Copy and Reload kept, the menu Copy, S, submenu of Bold, S, Reload first loses Bold, then
// the empty submenu, then the second S, and ends as Copy, S, Reload. An empty `kept` empties the
// whole menu.
void keep_menu_items(WebKitContextMenu* menu, const ContextMenuActions& kept)
{
    std::vector<WebKitContextMenuItem*> doomed;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        // Which separators are still needed shows only once the other items are gone.
        if (is_separator(item))
            continue;
        // A submenu's own item does nothing: it stays while it holds something.
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            // The call also drops the submenu's stray separators, so one left with nothing else
            // counts as empty below. The submenu's own action is not looked up: it may stay
            // without being in `kept`.
            keep_menu_items(submenu, kept);
            if (webkit_context_menu_get_n_items(submenu) == 0)
                doomed.push_back(item);
            continue;
        }
        if (!kept.contains(context_menu_action(webkit_context_menu_item_get_stock_action(item))))
            doomed.push_back(item);
    }
    // Removing drops the menu's reference, so collect first.
    for (auto* item : doomed)
        webkit_context_menu_remove(menu, item);
    drop_stray_separators(menu);
}

} // namespace window
