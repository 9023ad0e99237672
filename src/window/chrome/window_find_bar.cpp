#include "window/chrome/window_find_bar.h"

#include "platform/callback_guard.h"

#include <gdk/gdkkeysyms.h>

namespace window {

namespace {

    constexpr guint32 find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

    std::string with_count(const std::string& pattern, guint count)
    {
        std::string text = pattern;
        if (auto at = text.find("{}"); at != std::string::npos)
            text.replace(at, 2, std::to_string(count));
        return text;
    }

} // namespace

FindBar::FindBar(WebKitWebView* web_view, const WindowTexts& texts)
    : web_view_(web_view)
    , finder_(webkit_web_view_get_find_controller(web_view))
    , texts_(texts)
{
}

void FindBar::place_in(GtkBox* container) { container_ = container; }

// Built the first time it is asked for: most windows never search, and an
// idle bar would still lay out its placeholder (loading a font for its
// script into this process) and its icons.
void FindBar::build()
{
    bar_ = gtk_search_bar_new();
    entry_ = gtk_search_entry_new();
    count_ = gtk_label_new("");
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), texts_.find_placeholder.c_str());
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 32);
    gtk_widget_set_name(bar_, "find-bar");
    gtk_widget_set_name(entry_, "find-entry");
    gtk_widget_set_name(count_, "find-count");

    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), count_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(bar_), row);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_), GTK_ENTRY(entry_));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_), TRUE);
    // Above the page.
    gtk_box_pack_start(container_, bar_, FALSE, FALSE, 0);
    gtk_box_reorder_child(container_, bar_, 0);
    gtk_widget_show_all(bar_);

    connections_.push_back(platform::connect(GTK_SEARCH_ENTRY(entry_), "search-changed", &on_search_changed, this));
    connections_.push_back(platform::connect(entry_, "key-press-event", &on_entry_key, this));
    connections_.push_back(platform::connect(GTK_SEARCH_BAR(bar_), "notify::search-mode-enabled", &on_mode_changed, this));
    connections_.push_back(platform::connect(finder_, "counted-matches", &on_counted, this));
    connections_.push_back(platform::connect(finder_, "failed-to-find-text", &on_failed, this));
}

void FindBar::show()
{
    if (!container_)
        return;
    if (!bar_)
        build();
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
    // A new bar is mapped only once its reveal starts, a frame later; the
    // entry takes the keys now (the release of the key that opened it), and
    // GTK sends no event to a widget that is not realized.
    gtk_widget_realize(entry_);
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void FindBar::search()
{
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    if (!text || !*text) {
        webkit_find_controller_search_finish(finder_);
        gtk_label_set_text(GTK_LABEL(count_), "");
        return;
    }
    webkit_find_controller_search(finder_, text, find_options, G_MAXUINT);
    webkit_find_controller_count_matches(finder_, text, find_options, G_MAXUINT);
}

void FindBar::show_count(guint count)
{
    std::string text = count ? with_count(texts_.find_matches, count) : texts_.find_no_match;
    gtk_label_set_text(GTK_LABEL(count_), text.c_str());
}

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) noexcept
{
    platform::guard_callback("find", [&] { static_cast<FindBar*>(self)->search(); });
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
{
    auto* self = static_cast<FindBar*>(data);
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    const char* text = gtk_entry_get_text(GTK_ENTRY(self->entry_));
    if (!text || !*text)
        return TRUE;
    // The controller keeps the last search; a changed text searches anew first.
    const char* searched = webkit_find_controller_get_search_text(self->finder_);
    if (!searched || g_strcmp0(searched, text) != 0)
        platform::guard_callback("find", [&] { self->search(); });
    else if (event->state & GDK_SHIFT_MASK)
        webkit_find_controller_search_previous(self->finder_);
    else
        webkit_find_controller_search_next(self->finder_);
    return TRUE;
}

void FindBar::on_mode_changed(GtkSearchBar* bar, GParamSpec*, gpointer data) noexcept
{
    auto* self = static_cast<FindBar*>(data);
    if (gtk_search_bar_get_search_mode(bar))
        return;
    // Closed: the highlights go and the keys go back to the page.
    webkit_find_controller_search_finish(self->finder_);
    gtk_label_set_text(GTK_LABEL(self->count_), "");
    gtk_widget_grab_focus(GTK_WIDGET(self->web_view_));
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) noexcept
{
    platform::guard_callback("find count", [&] { static_cast<FindBar*>(self)->show_count(count); });
}

void FindBar::on_failed(WebKitFindController*, gpointer self) noexcept
{
    platform::guard_callback("find count", [&] { static_cast<FindBar*>(self)->show_count(0); });
}

} // namespace window
