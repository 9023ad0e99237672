/*
 * Shows a native save dialog for each question and passes the result to that question's callback.
 * choose keeps a Pending per dialog in open_, and the signal handlers get a raw pointer to it.
 * Either a response or a close key ends the question: the handler moves the answer out, takes the
 * Pending from open_ and only then runs the callback, which may destroy the chooser.
 */
#include "window/downloads/save_location_chooser.h"

#include "platform/callback_guard.h"
#include "window/downloads/download_folder.h"
#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "window/chrome/window_actions.h"
#include "window/chrome/window_keys.h"

#include <algorithm>
#include <vector>

namespace window {

namespace {

class DesktopSaveDialog final : public SaveLocationChooser {
public:
    DesktopSaveDialog(std::string title, CloseKeys close_keys) : title_(std::move(title)), close_keys_(std::move(close_keys)) {}

    void choose(GtkWindow* parent, const std::filesystem::path& folder, const std::string& suggested_name,
        SaveLocationAnswer answer) override
    {
        // Without a portal, GTK makes a dialog of its own in this process
        // with the chooser, modal: the window's keys reach it, not the window.
        platform::GListHolder before(gtk_window_list_toplevels());
        // On the heap because the handlers hold its address: open_ may move its pointers as it
        // grows, but the Pending stays where it is.
        auto pending = std::make_unique<Pending>();
        pending->owner = this;
        pending->answer = std::move(answer);
        pending->dialog = platform::GObjectPtr<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(title_.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
        auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
        auto* dialog = GTK_NATIVE_DIALOG(pending->dialog.get());
        // Callers take an existing path as one the user agreed to replace; this question is what
        // makes that true.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
        gtk_native_dialog_set_modal(dialog, TRUE);
        pending->response = platform::connect(dialog, "response", &on_response, pending.get());
        Pending* shown = pending.get();
        // Stored before the dialog is shown, so that take finds it whenever a response comes.
        open_.push_back(std::move(pending));
        gtk_native_dialog_show(dialog);
        // The window exists only once shown, hence the second look at the toplevels. With a portal
        // none is found, and keys stays unconnected.
        if (GtkWindow* own = new_dialog_of(parent, before.get()))
            shown->keys = platform::connect(GTK_WIDGET(own), "key-press-event", &on_key_press, shown);
    }

private:
    // Members are destroyed in reverse order, so both connections go before the dialog they belong
    // to.
    struct Pending {
        DesktopSaveDialog* owner = nullptr;
        SaveLocationAnswer answer;
        platform::GObjectPtr<GtkFileChooserNative> dialog;
        platform::SignalConnection response;
        platform::SignalConnection keys;
    };

    // The file chooser shown for `parent` that is not among `before`.
    static GtkWindow* new_dialog_of(GtkWindow* parent, GList* before)
    {
        // The parent alone does not tell dialogs apart, as several questions can be open for it;
        // the list from before the show rules out the older ones.
        platform::GListHolder now(gtk_window_list_toplevels());
        for (GList* item = now.get(); item; item = item->next) {
            auto* window = GTK_WINDOW(item->data);
            if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_window_get_transient_for(window) == parent
                && !g_list_find(before, window))
                return window;
        }
        return nullptr;
    }

    // The close keys cancel the question and close the window; every other
    // key is the dialog's.
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
    {
        if (find_shortcut(*event).action != &request_close)
            return FALSE;
        auto* pending = static_cast<Pending*>(data);
        platform::guard_callback("save dialog", [&] {
            // Answer and close action are moved or copied to locals, since the Pending goes below
            // and the owner may go while they run. The answer comes before the close, so the
            // question is settled while the window still stands.
            auto answer = std::move(pending->answer);
            CloseKeys close = pending->owner->close_keys_;
            // The dialog goes first; closing may take the window, and this
            // chooser with it.
            auto finished = pending->owner->take(pending);
            if (finished)
                gtk_native_dialog_hide(GTK_NATIVE_DIALOG(finished->dialog.get()));
            finished.reset();
            if (answer)
                answer(std::nullopt);
            if (close)
                close();
        });
        // The key is used up here and does not reach the dialog as well.
        return TRUE;
    }

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept
    {
        auto* pending = static_cast<Pending*>(data);
        platform::guard_callback("save dialog", [&] {
            // Stays empty for any response but accept, and also when the accepted choice has no
            // local file name; the callback sees both as a cancel.
            std::optional<std::filesystem::path> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                platform::GCharHolder file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                if (file)
                    chosen = std::filesystem::path(file.get());
            }
            auto answer = std::move(pending->answer);
            // The dialog and this handler's data go now; GLib keeps the
            // dialog alive until the emission ends.
            auto finished = pending->owner->take(pending);
            answer(std::move(chosen));
        });
    }

    // Hands ownership to the caller, so the Pending lives until the handler lets go of it. Null
    // when it is no longer held.
    std::unique_ptr<Pending> take(Pending* pending)
    {
        auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& held) { return held.get() == pending; });
        if (it == open_.end())
            return nullptr;
        auto taken = std::move(*it);
        open_.erase(it);
        return taken;
    }

    std::string title_;
    CloseKeys close_keys_;
    std::vector<std::unique_ptr<Pending>> open_;
};

} // namespace

std::shared_ptr<SaveLocationChooser> desktop_save_dialog(std::string title, CloseKeys close_keys)
{
    return std::make_shared<DesktopSaveDialog>(std::move(title), std::move(close_keys));
}

std::filesystem::path default_download_folder()
{
    // GLib gives null for the first when no download folder is set up, so null can reach
    // download_folder here.
    return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

} // namespace window
