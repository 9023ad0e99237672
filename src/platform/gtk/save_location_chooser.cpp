/*
 * Asks for a save path through GTK's native file dialog and hands the result to a callback. Each
 * request gets its own entry in `open_`, so several dialogs can be up at once. The response
 * handler takes the entry off that list, then answers with the path, or with nothing unless the
 * user accepted. Dropping the chooser drops the entries still open without answering them.
 */
#include "platform/gtk/save_location_chooser.h"

#include "platform/callback_guard.h"
#include "platform/download_folder.h"
#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

class DesktopSaveDialog final : public SaveLocationChooser {
public:
    explicit DesktopSaveDialog(std::string title) : title_(std::move(title)) {}

    void choose(GtkWindow* parent, const std::filesystem::path& folder, const std::string& suggested_name,
        SaveLocationAnswer answer) override
    {
        auto pending = std::make_unique<Pending>();
        pending->owner = this;
        pending->answer = std::move(answer);
        // A native dialog is not a widget, so no toplevel list keeps it: this reference does.
        pending->dialog = GObjectPtr<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(title_.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
        auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
        auto* dialog = GTK_NATIVE_DIALOG(pending->dialog.get());
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
        gtk_native_dialog_set_modal(dialog, TRUE);
        pending->response = connect(dialog, "response", &on_response, pending.get());
        // The handler keeps the raw pointer: the vector may move its unique_ptrs, but the entry
        // itself stays put.
        open_.push_back(std::move(pending));
        gtk_native_dialog_show(dialog);
    }

private:
    // Members are destroyed in reverse order: the handler is disconnected before the dialog's
    // reference goes.
    struct Pending {
        DesktopSaveDialog* owner = nullptr;
        SaveLocationAnswer answer;
        GObjectPtr<GtkFileChooserNative> dialog;
        SignalConnection response;
    };

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept
    {
        auto* pending = static_cast<Pending*>(data);
        guard_callback("save dialog", [&] {
            std::optional<std::filesystem::path> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                GCharHolder file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                if (file)
                    chosen = std::filesystem::path(file.get());
            }
            auto answer = std::move(pending->answer);
            // The dialog and this handler's data go now; GLib keeps the
            // dialog alive until the emission ends.
            auto finished = pending->owner->take(pending);
            // Runs with the entry already off `open_` but still held here, so the answer may open
            // another dialog or drop the chooser.
            answer(std::move(chosen));
        });
    }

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
    std::vector<std::unique_ptr<Pending>> open_;
};

} // namespace

std::shared_ptr<SaveLocationChooser> desktop_save_dialog(std::string title)
{
    return std::make_shared<DesktopSaveDialog>(std::move(title));
}

std::filesystem::path default_download_folder()
{
    // GLib returns null for the download directory when none is configured.
    return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

} // namespace platform
