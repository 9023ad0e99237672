#include "window/chrome/window_close.h"

#include "platform/callback_guard.h"
#include "platform/diagnostics.h"
#include "platform/gtk/glib_holders.h"

namespace window {

namespace {

    using ScriptDialogHolder = platform::RefHolder<WebKitScriptDialog, webkit_script_dialog_ref, webkit_script_dialog_unref>;

    // The page's question, held until the user answers it.
    struct PendingQuestion {
        ScriptDialogHolder dialog;
        CloseGuard* guard; // outlives the question's connection
    };

    void on_answer(GtkDialog* question, gint response, gpointer data) noexcept
    {
        auto* pending = static_cast<PendingQuestion*>(data);
        bool leave = response == GTK_RESPONSE_ACCEPT;
        platform::guard_callback("leave question", [&] { pending->guard->answered(leave); });
        ScriptDialogHolder dialog = std::move(pending->dialog);
        // Gone first: the answer lets WebKit close the page, and the window
        // with this dialog in it. Destroying it drops the pending question
        // once this handler has returned.
        gtk_widget_destroy(GTK_WIDGET(question));
        if (!dialog)
            return;
        webkit_script_dialog_confirm_set_confirmed(dialog.get(), leave);
        webkit_script_dialog_close(dialog.get());
    }

} // namespace

CloseGuard::CloseGuard(GtkWindow* window, WebKitWebView* web_view, const WindowTexts& texts,
    std::optional<std::chrono::milliseconds> unanswered_after, PageDialogs& page_dialogs)
    : window_(window)
    , web_view_(web_view)
    , texts_(texts)
    , unanswered_after_(unanswered_after)
    , page_dialogs_(page_dialogs)
{
    connections_.push_back(platform::connect(GTK_WIDGET(window_), "delete-event", &on_delete, this));
    connections_.push_back(platform::connect(web_view_, "close", &on_close, this));
    connections_.push_back(platform::connect(web_view_, "script-dialog", &on_script_dialog, this));
}

void CloseGuard::request_close()
{
    closing_ = true;
    // A page waiting in its own dialog could not answer.
    page_dialogs_.window_closing(true);
    wait_for_answer();
    // Without a beforeunload handler WebKit answers "close" at once; with
    // one, the page's question comes first (script-dialog).
    webkit_web_view_try_close(web_view_);
}

void CloseGuard::answered(bool leave)
{
    if (!leave) {
        closing_ = false;
        page_dialogs_.window_closing(false);
        return;
    }
    // Let go: WebKit closes the page now, unless it has hung meanwhile.
    if (closing_)
        wait_for_answer();
}

// A page that does not answer in time is hung (a busy or stopped web
// process): the window closes anyway.
void CloseGuard::wait_for_answer()
{
    if (unanswered_after_)
        unanswered_.start(guint(unanswered_after_->count()), [this] {
            platform::report_diagnostic("close: the page did not answer, the window closes anyway");
            close_now();
        });
}

void CloseGuard::close_now()
{
    unanswered_.stop();
    // This object goes with the window.
    gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean CloseGuard::on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept
{
    platform::guard_callback("close request", [&] { static_cast<CloseGuard*>(self)->request_close(); });
    // The window goes only when the page lets it.
    return TRUE;
}

void CloseGuard::on_close(WebKitWebView*, gpointer data) noexcept
{
    auto* self = static_cast<CloseGuard*>(data);
    // A page's own window.close() is not the user's wish.
    if (!self->closing_)
        return;
    platform::guard_callback("close", [&] { self->close_now(); });
}

gboolean CloseGuard::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) noexcept
{
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE; // alert, confirm and prompt: page_dialogs.h
    auto* self = static_cast<CloseGuard*>(data);
    return platform::guard_callback("leave question", [&] {
        self->ask_before_leaving(dialog);
        return TRUE;
    }, FALSE);
}

void CloseGuard::ask_before_leaving(WebKitScriptDialog* dialog)
{
    // The page answered: it is not hung, the user decides now.
    unanswered_.stop();
    auto* question = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", texts_.leave_title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", texts_.leave_detail.c_str());
    gtk_dialog_add_button(GTK_DIALOG(question), texts_.stay.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question), texts_.leave.c_str(), GTK_RESPONSE_ACCEPT);
    // Enter keeps the page: losing work takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(question), texts_.leave_title.c_str());

    auto pending = std::make_unique<PendingQuestion>(PendingQuestion { ScriptDialogHolder::retain(dialog), this });
    // The connection owns the pending question; it goes with the dialog, or
    // with this guard when the window goes first (the dialog goes with it).
    connections_.push_back(platform::connect(GTK_DIALOG(question), "response", &on_answer, std::move(pending)));
    gtk_widget_show(question);
}

} // namespace window
