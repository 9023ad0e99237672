#pragma once

// Asks the user where a download goes. The window uses the desktop's save
// dialog; tests put their own answer in its place.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace window {

// The chosen path, or nothing when the user cancelled. A path that exists
// was confirmed by the user as one to replace.
using SaveLocationAnswer = std::function<void(std::optional<std::filesystem::path>)>;

class SaveLocationChooser {
public:
    virtual ~SaveLocationChooser() = default;
    // Asks once; `answer` runs once, on the UI thread, possibly later.
    virtual void choose(GtkWindow* parent, const std::filesystem::path& folder, const std::string& suggested_name,
        SaveLocationAnswer answer) = 0;
};

// What the window's close keys (Ctrl+Q, Ctrl+W) do when pressed in the save
// dialog: the dialog never holds the window open.
using CloseKeys = std::function<void()>;

// The desktop's save dialog (through the portal where there is one), with
// overwrite confirmation, titled `title`. Each question gets a dialog of its
// own. The close keys pressed in it cancel it, then run `close_keys`; the
// portal's dialog is another program's and keeps its keys.
std::shared_ptr<SaveLocationChooser> desktop_save_dialog(std::string title, CloseKeys close_keys);

// The user's download folder (see download_folder()).
std::filesystem::path default_download_folder();

} // namespace window
