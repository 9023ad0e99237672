/*
 * Builds a bar at the bottom of an overlay and shows one message in it at a time. Each public
 * message method first sets or clears folder_, then hands its text to show, which fills the label,
 * reveals the bar and starts the timer that hides it. The button's handler reads folder_ at the
 * click, so folder_ has to match the message on show.
 */
#include "window/downloads/download_notice.h"

#include "platform/desktop_opener.h"

namespace window {

namespace {

    // `pattern` with its "{}" filled in turn from `values`, in one pass: a
    // "{}" inside a value (a file's name) stays as it is.
    std::string with_values(const std::string& pattern, std::initializer_list<std::string> values)
    {
        // "{} beside {}" with "a{}.txt" and "b" gives "a{}.txt beside b", as the search resumes in
        // the pattern and not in the text built. With too few values the remaining "{}" stay;
        // surplus values are ignored.
        std::string text;
        auto value = values.begin();
        std::size_t from = 0;
        for (auto at = pattern.find("{}"); at != std::string::npos && value != values.end(); at = pattern.find("{}", from)) {
            text += pattern.substr(from, at - from) + *value++;
            from = at + 2;
        }
        return text + pattern.substr(from);
    }

} // namespace

DownloadNotice::DownloadNotice(GtkOverlay* overlay, const WindowTexts& texts, std::chrono::milliseconds shown_for)
    : texts_(texts)
    , shown_for_(shown_for)
    , revealer_(gtk_revealer_new())
    , label_(gtk_label_new(""))
    , button_(gtk_button_new_with_label(texts.open_folder.c_str()))
{
    gtk_widget_set_name(revealer_, "download-notice");
    gtk_widget_set_name(button_, "download-open-folder");
    gtk_widget_set_can_focus(button_, FALSE);
    // Cutting in the middle keeps both the start of a long message and its end in view.
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label_), 60);

    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 6);
    gtk_box_pack_start(GTK_BOX(row), label_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), button_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), row);
    gtk_container_add(GTK_CONTAINER(revealer_), frame);
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
    gtk_widget_set_halign(revealer_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(revealer_, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(revealer_, 16);
    gtk_widget_show_all(frame);
    // Set after the frame's children are shown: a later gtk_widget_show_all on the window then
    // passes the bar by, and it stays hidden until show.
    gtk_widget_set_no_show_all(revealer_, TRUE);
    gtk_overlay_add_overlay(overlay, revealer_);
    connections_.push_back(platform::connect(GTK_BUTTON(button_), "clicked", &on_open_folder, this));
}

void DownloadNotice::saved(const std::filesystem::path& file)
{
    folder_ = file.parent_path();
    show(with_values(texts_.download_saved, { file.filename().string() }), true);
}

void DownloadNotice::saved_beside(const std::filesystem::path& file, const std::filesystem::path& kept)
{
    folder_ = file.parent_path();
    show(with_values(texts_.download_saved_beside, { file.filename().string(), kept.filename().string() }), true);
}

void DownloadNotice::failed(const std::string& reason)
{
    // No folder belongs to this message; clearing it keeps the handler from opening the one of an
    // earlier download.
    folder_.clear();
    show(with_values(texts_.download_failed, { reason }), false);
}

void DownloadNotice::too_large(const std::string& name, const std::string& limit)
{
    folder_.clear();
    show(with_values(texts_.download_too_large, { name, limit }), false);
}

void DownloadNotice::tell(const std::string& text)
{
    folder_.clear();
    // Passed on as it is: a "{}" in this text is not filled.
    show(text, false);
}

// Replaces whatever the bar says now. The revealer has to be visible itself before revealing its
// child can be seen.
void DownloadNotice::show(const std::string& text, bool with_folder)
{
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_widget_set_visible(button_, with_folder);
    gtk_widget_show(revealer_);
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
    hide_.start(static_cast<guint>(shown_for_.count()), [this] {
        // Both steps of showing are undone, so the next message starts from a hidden, unrevealed
        // bar.
        gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
        gtk_widget_hide(revealer_);
    });
}

// GTK calls this from C, and an exception leaving a noexcept function would end the program, so
// the work runs inside guard_callback.
void DownloadNotice::on_open_folder(GtkButton*, gpointer data) noexcept
{
    auto* self = static_cast<DownloadNotice*>(data);
    platform::guard_callback("download notice", [&] {
        if (!self->folder_.empty())
            platform::open_with_desktop(self->folder_.string());
    });
}

} // namespace window
