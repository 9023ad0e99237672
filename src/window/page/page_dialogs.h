#pragma once

// The page's alert(), confirm() and prompt() as the window's own dialog:
// titled as the window, the page's message as plain text, the window's
// words on the buttons, modal to the window, and answered later rather
// than in a loop of its own, so the window goes on answering meanwhile.
// The close keys pressed in it close the window as they do in the window.
// Once the user asks to close, the open dialog ends unanswered (alert
// returns, confirm gives false, prompt null) and every later one is
// answered so at once, unseen: a page that opens them in a loop cannot keep
// the window open. A dialog goes with its page: when the page's process
// ends, or the window loads another page. The question before leaving is
// the close guard's.

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/glib_holders.h"
#include "window/downloads/save_location_chooser.h"
#include "platform/gtk/signal_connection.h"
#include "window/window_texts.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace window {

class PageDialogs {
public:
    // More of a message than this many characters is cut, with "…".
    static constexpr std::size_t longest_message = 4000;

    // `window` and `web_view` are the window's own and outlive this object.
    PageDialogs(GtkWindow* window, WebKitWebView* web_view, std::string title, const WindowTexts& texts,
        CloseKeys close_keys);
    ~PageDialogs();
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    // The user asked to close the window (true), or chose to stay (false).
    void window_closing(bool closing);
    // The window loads another page of its own accord: the open dialog
    // ends unanswered, as the page waiting in it would hold the load.
    void page_leaving();

    // For tests: the dialog shown now, if any.
    GtkWidget* shown() const;

private:
    struct Open;

    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) noexcept;
    static void on_response(GtkDialog*, gint response, gpointer self) noexcept;
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
    static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) noexcept;
    void show(WebKitScriptDialog* dialog);
    // Hands the page its answer: accepted (OK, with prompt's text), or not.
    void finish(bool accepted);

    GtkWindow* window_;
    std::string title_;
    WindowTexts texts_;
    CloseKeys close_keys_;
    bool closing_ = false;
    std::unique_ptr<Open> open_; // a page waits for one dialog at a time
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
