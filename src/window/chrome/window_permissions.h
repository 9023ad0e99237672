#pragma once

#include "window/navigation/activation_watch.h"
#include "window/chrome/escape_hint.h"
#include "window/chrome/pointer_lock_watch.h"
#include "platform/gtk/signal_connection.h"
#include "window/navigation/window_guard.h"
#include "window/window_texts.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <vector>

namespace window {

// Every permission a page asks for, and an element's full screen, is
// granted or denied by the guard, at once: nothing is left for WebKit to
// ask the user or to do by its own default. While a granted locked pointer
// or full screen holds, a note over the page says that Esc gives it back
// (WebKit ends both on Esc).
class WindowPermissions {
public:
    // `guard` and `activations` outlive this object; the note lies over
    // the page in `overlay`.
    WindowPermissions(WebKitWebView* web_view, const WindowGuard& guard, const ActivationWatch& activations,
        GtkOverlay* overlay, const WindowTexts& texts);
    WindowPermissions(const WindowPermissions&) = delete;
    WindowPermissions& operator=(const WindowPermissions&) = delete;

    // For tests: the note.
    const EscapeHint& escape_hint() const { return hint_; }

private:
    static gboolean on_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self) noexcept;
    static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self) noexcept;
    static gboolean on_leave_fullscreen(WebKitWebView*, gpointer self) noexcept;
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;
    bool grant(WebKitWebView* web_view, kestrum_desktop::PermissionKind kind);

    const WindowGuard& guard_;
    const ActivationWatch& activations_;
    std::uint64_t full_screen_activation_ = 0; // the activation the last full screen took
    EscapeHint hint_;
    PointerLockWatch pointer_lock_;
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
