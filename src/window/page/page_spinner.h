#pragma once

// The page's spinner, drawn by the window over the page. A turning ring in
// the page costs WebKit a repaint and a whole frame handed across its
// processes every frame, whatever layer or containment the ring gets; drawn
// here it costs a redraw of its own small square. The page says where its
// spinner is and how it looks; the window draws it there, scaled by the
// page's zoom, until the page takes it back or another page commits.
//
// On X11 the square is a native window of its own, so that a frame
// repaints the square alone and never the page under it (the frame paints
// the page's colour itself), and so that the X server says when the square
// is covered. There a timer draws each frame straight into that window
// through GDK, sparing each frame the frame clock's pass over the whole
// window; elsewhere the frame clock drives the turn. Either stops while the
// square cannot be seen: unmapped with the window, or covered.

#include "platform/gtk/signal_connection.h"
#include "window/page/spinner_drawing.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

namespace window {

class PageSpinner {
public:
    // Puts `web_view` in an overlay that can hold the spinner.
    explicit PageSpinner(WebKitWebView* web_view);
    ~PageSpinner();
    PageSpinner(const PageSpinner&) = delete;
    PageSpinner& operator=(const PageSpinner&) = delete;

    // The page with room for the spinner over it: what the window packs.
    GtkWidget* page_area() const { return overlay_; }
    GtkWidget* spinner_widget() const { return spinner_; }

    void show(const SpinnerRequest& request);
    void hide();
    const std::optional<SpinnerRequest>& request() const { return request_; }
    // Whether the spinner is turning now: shown and on screen.
    bool turning() const { return tick_id_ != 0 || timer_id_ != 0; }
    // Frames drawn since it was made.
    unsigned long frames_drawn() const { return frames_drawn_; }

private:
    static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self) noexcept;
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self) noexcept;
    static gboolean on_tick(GtkWidget*, GdkFrameClock*, gpointer self) noexcept;
    static gboolean on_timer(gpointer self) noexcept;
    static void on_realized(GtkWidget*, gpointer self) noexcept;
    static void on_mapped_changed(GtkWidget*, gpointer self) noexcept;
    static gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self) noexcept;
    static void on_zoom(WebKitWebView*, GParamSpec*, gpointer self) noexcept;
    void update_turning();
    void stop_turning() noexcept;
    double zoom() const;

    WebKitWebView* web_view_;
    GtkWidget* overlay_;
    GtkWidget* spinner_;
    GWeakRef spinner_ref_;  // the tick callback is removed only while it lives
    std::optional<SpinnerRequest> request_;
    guint tick_id_ = 0;
    guint timer_id_ = 0;  // frames straight into the square's own window
    gint64 started_us_ = 0;
    unsigned long frames_drawn_ = 0;
    bool covered_ = false;  // the X server says no pixel of the square shows
    std::vector<platform::SignalConnection> connections_;
};

} // namespace window
