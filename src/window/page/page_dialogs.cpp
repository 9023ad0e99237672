#include "window/page/page_dialogs.h"

#include "platform/callback_guard.h"
#include "window/chrome/window_actions.h"
#include "window/chrome/window_keys.h"

#include <utility>

namespace window {

namespace {

    using ScriptDialogHolder = platform::RefHolder<WebKitScriptDialog, webkit_script_dialog_ref, webkit_script_dialog_unref>;

    // A page's message can be megabytes long: laying that out would hold the
    // window up, and nobody reads it in a dialog.
    std::string shown_message(const char* message)
    {
        if (!message)
            return {};
        // Walked only as far as shown: WebKit's text is valid UTF-8.
        const char* end = message;
        for (std::size_t shown = 0; *end && shown < PageDialogs::longest_message; ++shown)
            end = g_utf8_next_char(end);
        std::string text(message, std::size_t(end - message));
        return *end ? text + "…" : text;
    }

    // The page's answer when the user gives none: alert returns, confirm
    // gives false, prompt null (its text is never set). WebKit hands it to
    // the page when the signal returns, or at close for a dialog held.
    void no_answer(WebKitScriptDialog* dialog)
    {
        if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    }

} // namespace

struct PageDialogs::Open {
    ScriptDialogHolder page_dialog;
    platform::GObjectPtr<GtkWidget> dialog;
    GtkWidget* entry = nullptr; // prompt's, inside the dialog
    // The window's insides, which take no input meanwhile, and what had the
    // focus there.
    platform::GObjectPtr<GtkWidget> window_content;
    platform::GObjectPtr<GtkWidget> focus;
    std::vector<platform::SignalConnection> connections;

    ~Open()
    {
        connections.clear();
        if (dialog)
            gtk_widget_destroy(dialog.get());
        if (window_content) {
            gtk_widget_set_sensitive(window_content.get(), TRUE);
            if (focus && gtk_widget_is_ancestor(focus.get(), window_content.get()))
                gtk_widget_grab_focus(focus.get());
        }
        // Never left waiting: a page blocked in its dialog would hold its
        // process, and the close, for good.
        if (page_dialog) {
            no_answer(page_dialog.get());
            webkit_script_dialog_close(page_dialog.get());
        }
    }
};

PageDialogs::PageDialogs(
    GtkWindow* window, WebKitWebView* web_view, std::string title, const WindowTexts& texts, CloseKeys close_keys)
    : window_(window)
    , title_(std::move(title))
    , texts_(texts)
    , close_keys_(std::move(close_keys))
{
    connections_.push_back(platform::connect(web_view, "script-dialog", &on_script_dialog, this));
    connections_.push_back(platform::connect(web_view, "web-process-terminated", &on_process_ended, this));
}

PageDialogs::~PageDialogs()
{
    connections_.clear();
    open_.reset();
}

void PageDialogs::window_closing(bool closing)
{
    closing_ = closing;
    if (closing)
        open_.reset();
}

void PageDialogs::page_leaving() { open_.reset(); }

GtkWidget* PageDialogs::shown() const { return open_ ? open_->dialog.get() : nullptr; }

gboolean PageDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) noexcept
{
    // The question before leaving is the close guard's.
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE;
    auto* self = static_cast<PageDialogs*>(data);
    bool shown = platform::guard_callback("page dialog", [&] {
        // Closing, or (where a page could) a second one at once: never seen.
        if (self->closing_ || self->open_)
            no_answer(dialog);
        else
            self->show(dialog);
        return true;
    }, false);
    // Whatever went wrong, WebKit's own dialog never shows.
    if (!shown)
        no_answer(dialog);
    return TRUE;
}

void PageDialogs::show(WebKitScriptDialog* page_dialog)
{
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(page_dialog);
    auto open = std::make_unique<Open>();
    GtkWidget* dialog = gtk_dialog_new();
    open->dialog = platform::GObjectPtr<GtkWidget>::retain(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), title_.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window_);
    // Modal to the window: the desktop keeps it over the window, and the
    // window's insides take no input while it is open. It has a window
    // group of its own, so that GTK's grab for it leaves the window's close
    // button working, as the close keys do.
    auto group = platform::GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new());
    gtk_window_group_add_window(group.get(), GTK_WINDOW(dialog));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(window_))) {
        open->focus = platform::GObjectPtr<GtkWidget>::retain(gtk_window_get_focus(window_));
        open->window_content = platform::GObjectPtr<GtkWidget>::retain(content);
        gtk_widget_set_sensitive(content, FALSE);
    }
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), TRUE);

    // Plain text, never markup: the page's words are shown as they are.
    GtkWidget* message = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(message), shown_message(webkit_script_dialog_get_message(page_dialog)).c_str());
    gtk_label_set_use_markup(GTK_LABEL(message), FALSE);
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(message), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_width_chars(GTK_LABEL(message), 40);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 360);
    gtk_container_add(GTK_CONTAINER(scroller), message);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 6);
    gtk_box_set_spacing(GTK_BOX(content), 12);
    gtk_container_set_border_width(GTK_CONTAINER(content), 12);
    gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 0);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        open->entry = gtk_entry_new();
        const char* initial = webkit_script_dialog_prompt_get_default_text(page_dialog);
        gtk_entry_set_text(GTK_ENTRY(open->entry), initial ? initial : "");
        gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
        // A screen reader names the entry by the message.
        gtk_label_set_mnemonic_widget(GTK_LABEL(message), open->entry);
        atk_object_set_name(gtk_widget_get_accessible(open->entry), gtk_label_get_text(GTK_LABEL(message)));
        gtk_box_pack_start(GTK_BOX(content), open->entry, FALSE, FALSE, 0);
    }
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
        gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.page_dialog_cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.page_dialog_ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    open->page_dialog = ScriptDialogHolder::retain(page_dialog);
    open->connections.push_back(platform::connect(GTK_DIALOG(dialog), "response", &on_response, this));
    open->connections.push_back(platform::connect(dialog, "key-press-event", &on_key_press, this));
    open_ = std::move(open);
    gtk_widget_show_all(dialog);
    if (open_->entry)
        gtk_widget_grab_focus(open_->entry);
}

void PageDialogs::finish(bool accepted)
{
    auto open = std::move(open_);
    if (!open)
        return;
    auto page_dialog = std::move(open->page_dialog);
    WebKitScriptDialog* answer = page_dialog.get();
    switch (webkit_script_dialog_get_dialog_type(answer)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(answer, accepted);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Not set: prompt() gives null.
        if (accepted && open->entry)
            webkit_script_dialog_prompt_set_text(answer, gtk_entry_get_text(GTK_ENTRY(open->entry)));
        break;
    default:
        break;
    }
    // The dialog goes before the page goes on: it may open the next one.
    open.reset();
    webkit_script_dialog_close(answer);
}

void PageDialogs::on_response(GtkDialog*, gint response, gpointer data) noexcept
{
    auto* self = static_cast<PageDialogs*>(data);
    platform::guard_callback("page dialog", [&] { self->finish(response == GTK_RESPONSE_OK); });
}

// The close keys close the window, whose close ends this dialog; every
// other key is the dialog's.
gboolean PageDialogs::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
{
    if (find_shortcut(*event).action != &request_close)
        return FALSE;
    auto* self = static_cast<PageDialogs*>(data);
    platform::guard_callback("page dialog", [&] {
        // The close may take the window, and this object, with it.
        CloseKeys close = self->close_keys_;
        if (close)
            close();
    });
    return TRUE;
}

void PageDialogs::on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) noexcept
{
    auto* self = static_cast<PageDialogs*>(data);
    platform::guard_callback("page dialog", [&] { self->open_.reset(); });
}

} // namespace window
