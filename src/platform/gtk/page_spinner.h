#pragma once

// The page's spinner, drawn by the window over the page. A turning 20-pixel
// ring costs WebKit a repaint and a frame handed across its processes 60
// times a second (about 13 % of a core without a GPU, whatever layer or
// containment the ring gets); drawn here it costs a redraw of its own small
// square. The page says where its spinner is and how it looks; the window
// draws it there, scaled by the page's zoom, until the page takes it back
// or another page commits. It turns only while it can be seen. Where the
// display allows, its frames skip GTK's frame clock (see DirectFrames).

#include "platform/gtk/direct_frames.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/spinner_drawing.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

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
    bool turning() const { return tick_id_ != 0 || (direct_frames_ && direct_frames_->running()); }
    // Frames drawn since it was made.
    unsigned long frames_drawn() const { return frames_drawn_ + (direct_frames_ ? direct_frames_->frames() : 0); }

private:
    static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self) noexcept;
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self) noexcept;
    static gboolean on_tick(GtkWidget*, GdkFrameClock*, gpointer self) noexcept;
    static void on_mapped_changed(GtkWidget*, gpointer self) noexcept;
    static void on_zoom(WebKitWebView*, GParamSpec*, gpointer self) noexcept;
    // Where the spinner goes in the overlay: the page's box scaled by the zoom.
    GdkRectangle placement() const;
    // What draws a frame as the spinner looks and sits now, on any thread.
    DirectFrames::Paint frame_painter() const;
    // A turn: the frames come round again.
    DirectFrames::Cycle frame_cycle() const;
    void update_turning();
    void stop_turning() noexcept;
    double zoom() const;

    WebKitWebView* web_view_;
    GtkWidget* overlay_;
    GtkWidget* spinner_;
    GWeakRef spinner_ref_;  // the tick callback is removed only while it lives
    std::optional<SpinnerRequest> request_;
    guint tick_id_ = 0;
    gint64 started_us_ = 0;
    unsigned long frames_drawn_ = 0;
    std::vector<SignalConnection> connections_;
    std::unique_ptr<DirectFrames> direct_frames_;  // none: the frame clock drives it
};

} // namespace platform
