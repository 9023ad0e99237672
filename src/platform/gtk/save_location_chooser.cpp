#include "platform/gtk/save_location_chooser.h"

#include "platform/callback_guard.h"
#include "platform/download_folder.h"
#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"

namespace platform {

namespace {

class DesktopSaveDialog final : public SaveLocationChooser {
public:
    void choose(GtkWindow* parent, const std::filesystem::path& folder, const std::string& suggested_name,
        SaveLocationAnswer answer) override
    {
        auto pending = std::make_unique<Pending>();
        pending->owner = this;
        pending->answer = std::move(answer);
        pending->dialog = GObjectPtr<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new("保存", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
        auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
        pending->response = connect(GTK_NATIVE_DIALOG(pending->dialog.get()), "response", &on_response, pending.get());
        current_ = std::move(pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(current_->dialog.get()));
    }

private:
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
            auto finished = std::move(pending->owner->current_);
            answer(std::move(chosen));
        });
    }

    std::unique_ptr<Pending> current_;
};

} // namespace

std::shared_ptr<SaveLocationChooser> desktop_save_dialog() { return std::make_shared<DesktopSaveDialog>(); }

std::filesystem::path default_download_folder()
{
    return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

} // namespace platform
