#include "shell/main_window_menu.h"

namespace kestrum_desktop {

window::ContextMenuActions main_window_menu(bool developer_tools)
{
    using enum window::ContextMenuAction;
    window::ContextMenuActions kept = {
        // Editing and copying.
        Copy, Cut, Paste, PasteAsPlainText, Delete, SelectAll, CopyLinkToClipboard, CopyImageToClipboard,
        CopyImageUrlToClipboard, CopyVideoLinkToClipboard, CopyAudioLinkToClipboard,
        // Spelling, input methods and text styling of an editable field.
        InputMethods, Unicode, InsertEmoji, SpellingGuess, NoGuessesFound, IgnoreSpelling, LearnSpelling,
        IgnoreGrammar, FontMenu, Bold, Italic, Underline, Outline,
    };
    // Everything else loads, opens, downloads, navigates or drives media;
    // custom items are unknown, so they go too.
    if (developer_tools)
        kept.insert(InspectElement);
    return kept;
}

} // namespace kestrum_desktop
