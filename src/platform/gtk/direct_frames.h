#pragma once

// Frames of a small overlay widget put straight into the window's X window,
// sixty times a second, by a thread with its own connection to the X
// server. A frame through GTK's frame clock wakes the UI thread and costs a
// pass over the whole window: the main loop's round of its sources, layout
// and paint phases, a fresh double-buffer pixmap, the page drawn again under
// the widget, and on a display without a window manager a round trip to the
// X server. Here a frame is a wait, the page's pixels under the widget
// (taken on the UI thread when the page draws there), the widget's own
// drawing over them, and one image sent to the server.
//
// Only on X11 with the shared-memory renderer, where the page's pixels are
// a plain image the window holds; elsewhere `create` gives nothing, and
// where the X server cannot be reached `start` says no: the widget then
// keeps GTK's frame clock.

#include "platform/gtk/glib_holders.h"
#include "platform/gtk/signal_connection.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct xcb_connection_t;

namespace platform {

class DirectFrames {
public:
    // Draws the widget's frame at `frame_time_us` onto `cr`, whose origin is
    // the widget's and whose pixels already hold the page under it. It runs
    // on the frames' thread: it must own everything it reads.
    using Paint = std::function<void(cairo_t* cr, gint64 frame_time_us)>;
    // Frames that come round again every `length_us` from `start_us` (a
    // turning ring) are drawn once each, to a 360th of the cycle, and kept.
    struct Cycle {
        gint64 start_us = 0;
        gint64 length_us = 0;  // 0: every frame is drawn
    };

    // `widget` sits over `page` in the same window; nothing when this
    // display cannot take frames this way.
    static std::unique_ptr<DirectFrames> create(GtkWidget* widget, GtkWidget* page);
    ~DirectFrames();
    DirectFrames(const DirectFrames&) = delete;
    DirectFrames& operator=(const DirectFrames&) = delete;

    // Starts the frames with this look; false when the X server cannot be
    // reached from here (nothing started).
    bool start(Paint paint, Cycle cycle);
    // A new look or placement, from the next frame on.
    void paint_with(Paint paint, Cycle cycle);
    void stop() noexcept;
    bool running() const { return thread_.joinable(); }
    // Frames sent to the X server since it was made.
    unsigned long frames() const { return frames_.load(std::memory_order_relaxed); }

private:
    // What the frames' thread draws: where, over what, and how.
    struct Scene {
        uint32_t window = 0;  // the top-level X window
        int x = 0;            // the widget's box in it, in device pixels
        int y = 0;
        int width = 0;
        int height = 0;
        int scale = 1;
        uint8_t depth = 24;   // the window's
        std::vector<uint32_t> page_pixels;  // width × height, premultiplied ARGB
        Paint paint;
        Cycle cycle;
        unsigned long look = 0;  // which paint and cycle

        // The same frames: those drawn for the other may be kept.
        bool same_as(const Scene& other) const
        {
            return window == other.window && x == other.x && y == other.y && width == other.width
                && height == other.height && scale == other.scale && depth == other.depth && look == other.look
                && page_pixels == other.page_pixels;
        }
    };

    DirectFrames(GtkWidget* widget, GtkWidget* page);
    static gboolean on_page_draw(GtkWidget*, cairo_t* cr, gpointer self) noexcept;
    static void on_placement_changed(GtkWidget*, gpointer self) noexcept;
    static gboolean on_take_scene(gpointer self) noexcept;
    void take_scene_soon();
    // The scene as the window shows it now; false while the widget has no place.
    bool take_scene(Scene& scene);
    void run_frames(xcb_connection_t* connection, gint64 frame_us);
    // A cycle's frames by step, or the one frame drawn last.
    using KeptFrames = std::unordered_map<gint64, std::vector<uint32_t>>;
    static void put_frame(xcb_connection_t* connection, uint32_t gc, const Scene& scene, gint64 frame_time_us, KeptFrames& kept);
    static std::vector<uint32_t> draw_frame(const Scene& scene, gint64 frame_time_us);

    GtkWidget* widget_;
    GtkWidget* page_;
    Paint paint_;
    Cycle cycle_;
    unsigned long look_ = 0;  // counts the looks given
    GdkRectangle placed_in_page_ {};  // where the page's pixels were taken
    guint scene_idle_ = 0;
    bool taking_page_pixels_ = false;
    std::vector<SignalConnection> connections_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;                // under mutex_
    std::shared_ptr<const Scene> scene_;   // under mutex_; none: draw nothing
    std::atomic<unsigned long> frames_ { 0 };
    std::thread thread_;
};

} // namespace platform
