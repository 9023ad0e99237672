// Which keys are the window's shortcuts, by their Latin names and
// modifiers, and which of them it takes before its page: one table row a
// shortcut, read as GTK reads accelerators.

#include "window/chrome/window_keys.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Key {
    const char* name;
    guint keyval;
    guint modifiers;
    window::WindowAction action; // null: the page's
    window::KeyTurn turn = window::KeyTurn::after_page;
};

constexpr guint ctrl = GDK_CONTROL_MASK;
constexpr guint shift = GDK_SHIFT_MASK;
constexpr guint alt = GDK_MOD1_MASK;
constexpr window::KeyTurn before_page = window::KeyTurn::before_page;
constexpr window::KeyTurn while_zoomed = window::KeyTurn::before_page_while_zoomed;

const Key keys[] = {
    { "Ctrl+=", GDK_KEY_equal, ctrl, &window::zoom_in },
    { "Ctrl++", GDK_KEY_plus, ctrl, &window::zoom_in },
    { "Ctrl+keypad +", GDK_KEY_KP_Add, ctrl, &window::zoom_in },
    // Shift is what some layouts need to reach + (and _).
    { "Ctrl+Shift+=", GDK_KEY_equal, ctrl | shift, &window::zoom_in },
    { "Ctrl+Shift++", GDK_KEY_plus, ctrl | shift, &window::zoom_in },
    { "Ctrl+Shift+keypad +", GDK_KEY_KP_Add, ctrl | shift, &window::zoom_in },
    { "Ctrl+-", GDK_KEY_minus, ctrl, &window::zoom_out },
    { "Ctrl+_", GDK_KEY_underscore, ctrl, &window::zoom_out },
    { "Ctrl+keypad -", GDK_KEY_KP_Subtract, ctrl, &window::zoom_out },
    { "Ctrl+Shift+-", GDK_KEY_minus, ctrl | shift, &window::zoom_out },
    { "Ctrl+Shift+_", GDK_KEY_underscore, ctrl | shift, &window::zoom_out },
    { "Ctrl+Shift+keypad -", GDK_KEY_KP_Subtract, ctrl | shift, &window::zoom_out },
    // Back to 100 % is the window's before the page sees the key while the
    // window is zoomed: a page that keeps Ctrl+0 cannot leave it zoomed.
    { "Ctrl+0", GDK_KEY_0, ctrl, &window::reset_zoom, while_zoomed },
    { "Ctrl+keypad 0", GDK_KEY_KP_0, ctrl, &window::reset_zoom, while_zoomed },
    { "Ctrl+keypad Insert", GDK_KEY_KP_Insert, ctrl, &window::reset_zoom, while_zoomed },
    { "Ctrl+Shift+0", GDK_KEY_0, ctrl | shift, nullptr },
    { "Ctrl+Shift+keypad 0", GDK_KEY_KP_0, ctrl | shift, nullptr },
    { "F5", GDK_KEY_F5, 0, &window::reload_page },
    { "Shift+F5", GDK_KEY_F5, shift, &window::reload_page },
    { "Ctrl+F5", GDK_KEY_F5, ctrl, nullptr },
    { "Ctrl+R", GDK_KEY_r, ctrl, &window::reload_page },
    { "Ctrl+R with Caps Lock", GDK_KEY_R, ctrl | GDK_LOCK_MASK, &window::reload_page },
    { "Ctrl+Shift+R", GDK_KEY_R, ctrl | shift, nullptr },
    { "Ctrl+Alt+R", GDK_KEY_r, ctrl | GDK_MOD1_MASK, nullptr },
    { "R", GDK_KEY_r, 0, nullptr },
    { "Ctrl+F", GDK_KEY_f, ctrl, &window::show_find_bar },
    { "Ctrl+Super+F", GDK_KEY_f, ctrl | GDK_SUPER_MASK, nullptr },
    { "Ctrl+P", GDK_KEY_p, ctrl, &window::print_page },
    { "Ctrl+Shift+P", GDK_KEY_P, ctrl | shift, nullptr },
    // Alt+Left and Alt+Right go by what the page did with them, not by this table.
    { "Alt+Left", GDK_KEY_Left, alt, nullptr },
    { "Back key", GDK_KEY_Back, 0, &window::go_back },
    { "Forward key", GDK_KEY_Forward, 0, &window::go_forward },
    { "Left", GDK_KEY_Left, 0, nullptr },
    { "Ctrl+Alt+Left", GDK_KEY_Left, ctrl | alt, nullptr },
    { "Alt+Up", GDK_KEY_Up, alt, nullptr },
    // Closing is the window's before the page sees the key.
    { "Ctrl+Q", GDK_KEY_q, ctrl, &window::request_close, before_page },
    { "Ctrl+W", GDK_KEY_w, ctrl, &window::request_close, before_page },
    { "Ctrl+Shift+W", GDK_KEY_W, ctrl | shift, nullptr },
    // Num Lock is no modifier of a shortcut.
    { "Ctrl+keypad 0 with Num Lock", GDK_KEY_KP_0, ctrl | GDK_MOD2_MASK, &window::reset_zoom, while_zoomed },
    { "Ctrl+A", GDK_KEY_a, ctrl, nullptr },
    { "=", GDK_KEY_equal, 0, nullptr },
};

} // namespace

TEST(WindowKeys, EachShortcutAnswersItsKeysAndNoOthers)
{
    // Which modifiers count (Super, Hyper, Meta) is the display's to say.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        window::Shortcut shortcut = window::find_shortcut(key.keyval, GdkModifierType(key.modifiers));
        EXPECT_EQ(shortcut.action, key.action);
        EXPECT_EQ(shortcut.turn, key.turn);
    }
}
