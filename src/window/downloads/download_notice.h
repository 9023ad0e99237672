#pragma once

// A finished, failed or refused download says so at the bottom of the page
// for a few seconds: the saved file's name with a button that opens its
// folder, or why it failed or was refused. It never takes the keyboard focus from the page.

#include "platform/gtk/signal_connection.h"
#include "platform/gtk/timeout_source.h"
#include "window/window_texts.h"

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace window {

class DownloadNotice {
public:
    // Lies over the page in `overlay`; `texts` has its words.
    DownloadNotice(GtkOverlay* overlay, const WindowTexts& texts, std::chrono::milliseconds shown_for);
    DownloadNotice(const DownloadNotice&) = delete;
    DownloadNotice& operator=(const DownloadNotice&) = delete;

    void saved(const std::filesystem::path& file);
    // Saved as `file` beside `kept`, which the trash could not take.
    void saved_beside(const std::filesystem::path& file, const std::filesystem::path& kept);
    void failed(const std::string& reason);
    // Not saved: more than `limit` (say "64 MiB").
    void too_large(const std::string& name, const std::string& limit);
    // Any other word of the window's, in the same bar.
    void tell(const std::string& text);

    // For tests: the bar, its text and its button.
    GtkWidget* bar() const { return revealer_; }
    GtkWidget* label() const { return label_; }
    GtkWidget* open_folder_button() const { return button_; }

private:
    static void on_open_folder(GtkButton*, gpointer self) noexcept;
    void show(const std::string& text, bool with_folder);

    WindowTexts texts_;
    std::chrono::milliseconds shown_for_;
    GtkWidget* revealer_;
    GtkWidget* label_;
    GtkWidget* button_;
    std::filesystem::path folder_;
    platform::TimeoutSource hide_;
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
