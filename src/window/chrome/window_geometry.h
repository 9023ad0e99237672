#pragma once

#include "platform/gtk/signal_connection.h"
#include "platform/gtk/timeout_source.h"
#include "window/window_settings.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

namespace window {

// Puts the saved size, position, maximised state and zoom back, fitted into
// the work area, and reports changes to the events once they have settled
// for 500 ms and once more when it goes (the window closes) if anything is
// unreported.
class GeometryKeeper {
public:
    // The settings' events outlive this keeper.
    GeometryKeeper(GtkWindow* window, WebKitWebView* web_view, const WindowSettings& settings);
    ~GeometryKeeper();
    GeometryKeeper(const GeometryKeeper&) = delete;
    GeometryKeeper& operator=(const GeometryKeeper&) = delete;

private:
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) noexcept;
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self) noexcept;
    static void on_zoom(WebKitWebView*, GParamSpec*, gpointer self) noexcept;
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    void keep_frame_inside();
    void take_geometry();
    void take_normal();
    void changed();
    void report();

    GtkWindow* window_;
    WebKitWebView* web_view_;
    WindowEvents& events_;
    bool positions_known_ = false;
    WindowState state_;
    NormalGeometry normal_ { 0, 0, std::nullopt };
    std::optional<WindowState> reported_;
    platform::TimeoutSource settle_;
    platform::TimeoutSource frame_check_;
    bool frame_checked_ = false;
    // The check came while the window still had its maximised size.
    bool frame_check_waiting_ = false;
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
