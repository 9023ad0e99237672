#pragma once

#include "window/page/page_dialogs.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/timeout_source.h"
#include "window/window_texts.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <vector>

namespace window {

// Closing through the page: the close button and the close keys ask WebKit
// to try to close, so a beforeunload handler may ask the user; the window
// goes when WebKit says "close". A page that does not answer within
// `unanswered_after` and shows no question is closed anyway. A page's own
// window.close() closes nothing. The page's own dialogs end when the user
// asks to close, and show again once the user chose to stay.
class CloseGuard {
public:
    // `page_dialogs` outlives this object.
    CloseGuard(GtkWindow* window, WebKitWebView* web_view, const WindowTexts& texts,
        std::optional<std::chrono::milliseconds> unanswered_after, PageDialogs& page_dialogs);
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;

    void request_close();
    // The user answered the page's question: leave (close) or stay.
    void answered(bool leave);

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static void on_close(WebKitWebView*, gpointer self) noexcept;
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) noexcept;
    void ask_before_leaving(WebKitScriptDialog* dialog);
    // Closes the window unless the page answers in time.
    void wait_for_answer();
    void close_now();

    GtkWindow* window_;
    WebKitWebView* web_view_;
    WindowTexts texts_;
    std::optional<std::chrono::milliseconds> unanswered_after_;
    PageDialogs& page_dialogs_;
    bool closing_ = false;
    platform::TimeoutSource unanswered_;
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
