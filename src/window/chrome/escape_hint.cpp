/*
 * Shows the note while at least one hold is in force: the constructor builds it hidden in the
 * overlay, and held switches it.
 */
#include "window/chrome/escape_hint.h"

namespace window {

EscapeHint::EscapeHint(GtkOverlay* overlay, const std::string& text) : frame_(gtk_frame_new(nullptr))
{
    gtk_widget_set_name(frame_, "escape-hint");
    gtk_style_context_add_class(gtk_widget_get_style_context(frame_), "app-notification");
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_margin_start(label, 12);
    gtk_widget_set_margin_end(label, 12);
    gtk_widget_set_margin_top(label, 6);
    gtk_widget_set_margin_bottom(label, 6);
    gtk_container_add(GTK_CONTAINER(frame_), label);
    gtk_widget_set_halign(frame_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(frame_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(frame_, 16);
    // show_all comes first because no_show_all would make it skip the frame; the label stays
    // shown, so later only the frame is switched.
    gtk_widget_show_all(frame_);
    gtk_widget_set_no_show_all(frame_, TRUE);
    gtk_widget_hide(frame_);
    gtk_overlay_add_overlay(overlay, frame_);
    // The locked pointer's moves and clicks are the page's.
    gtk_overlay_set_overlay_pass_through(overlay, frame_, TRUE);
}

// Each hold has its own bit: pointer and screen make 3, giving back the pointer leaves 2 and the
// note stays.
void EscapeHint::held(PageHold hold, bool holds)
{
    if (holds)
        holds_ |= static_cast<unsigned>(hold);
    else
        holds_ &= ~static_cast<unsigned>(hold);
    gtk_widget_set_visible(frame_, holds_ != 0);
}

} // namespace window
