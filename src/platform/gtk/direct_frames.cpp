#include "platform/gtk/direct_frames.h"

#include "platform/callback_guard.h"
#include "platform/gtk/renderer_choice.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#include <xcb/xcb.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>

namespace platform {

namespace {

    constexpr gint64 default_frame_us = 1'000'000 / 60;
    // Steps a cycle's frames are kept at (a 20-pixel ring turned to the
    // nearest degree is off by a twelfth of a pixel at most), and the most
    // kept at once.
    constexpr gint64 cycle_steps = 360;
    constexpr size_t kept_frames_bytes = 4 << 20;

    // One frame of the monitor the window is on; 60 Hz when it does not say.
    gint64 frame_interval_us(GdkWindow* window)
    {
        GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
        int millihertz = monitor ? gdk_monitor_get_refresh_rate(monitor) : 0;
        if (millihertz < 24'000 || millihertz > 500'000)
            return default_frame_us;
        return 1'000'000'000 / millihertz;
    }

    bool overlaps(const GdkRectangle& a, const GdkRectangle& b) { return gdk_rectangle_intersect(&a, &b, nullptr); }

#ifdef GDK_WINDOWING_X11
    // The frames' own connection, closed by whoever holds it last.
    struct XcbConnection {
        xcb_connection_t* connection;
        ~XcbConnection() { xcb_disconnect(connection); }
    };

    // Errors and events the server sends this connection (a window that went
    // away, mostly) are of no use: dropped now and then so they do not pile up.
    void drop_events(xcb_connection_t* connection)
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }
#endif

} // namespace

std::unique_ptr<DirectFrames> DirectFrames::create(GtkWidget* widget, GtkWidget* page)
{
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget)) && pages_arrive_as_images())
        return std::unique_ptr<DirectFrames>(new DirectFrames(widget, page));
#endif
    (void)widget;
    (void)page;
    return nullptr;
}

DirectFrames::DirectFrames(GtkWidget* widget, GtkWidget* page)
    : widget_(widget)
    , page_(page)
{
    connections_.push_back(connect(page, "draw", &on_page_draw, this));
    connections_.push_back(connect(widget, "size-allocate", +[](GtkWidget* w, GdkRectangle*, gpointer self) noexcept {
        on_placement_changed(w, self);
    }, this));
    connections_.push_back(connect(widget, "notify::scale-factor", +[](GtkWidget* w, GParamSpec*, gpointer self) noexcept {
        on_placement_changed(w, self);
    }, this));
    // The X window goes with the widget's realization; so do the frames.
    connections_.push_back(connect(widget, "unrealize", +[](GtkWidget*, gpointer self) noexcept {
        static_cast<DirectFrames*>(self)->stop();
    }, this));
}

DirectFrames::~DirectFrames()
{
    stop();
}

bool DirectFrames::start(Paint paint, Cycle cycle)
{
    ++look_;
    paint_ = std::move(paint);
    cycle_ = cycle;
    if (running())
        return true;
#ifdef GDK_WINDOWING_X11
    GdkWindow* window = gtk_widget_get_window(widget_);
    if (!window)
        return false;
    GdkDisplay* display = gdk_window_get_display(window);
    // Its own connection: Xlib's is the UI thread's alone.
    xcb_connection_t* connection = xcb_connect(gdk_display_get_name(display), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // libxcb opens its socket close-on-exec where it can; this makes sure.
    fcntl(xcb_get_file_descriptor(connection), F_SETFD, FD_CLOEXEC);
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        scene_.reset();
    }
    // Asking the monitor costs a round trip to the X server: once a start.
    gint64 frame_us = frame_interval_us(window);
    std::shared_ptr<XcbConnection> held;
    try {
        held = std::make_shared<XcbConnection>(connection);
    } catch (...) {
        xcb_disconnect(connection);
        return false;
    }
    try {
        thread_ = std::thread([this, held, frame_us]() noexcept {
            guard_callback("spinner frames", [&] { run_frames(held->connection, frame_us); });
        });
    } catch (...) {
        // No thread to be had: the frame clock it is.
        return false;
    }
    take_scene_soon();
    return true;
#else
    return false;
#endif
}

void DirectFrames::paint_with(Paint paint, Cycle cycle)
{
    ++look_;
    paint_ = std::move(paint);
    cycle_ = cycle;
    if (running())
        take_scene_soon();
}

void DirectFrames::stop() noexcept
{
    if (scene_idle_) {
        g_source_remove(scene_idle_);
        scene_idle_ = 0;
    }
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // At most the frame being drawn: a copy of a few kilobytes.
    thread_.join();
}

// GTK draws the page under the widget again only when the page changed
// there. Its clip is a list of rectangles: their bounds would take in the
// widget whenever the page changes on both sides of it.
gboolean DirectFrames::on_page_draw(GtkWidget*, cairo_t* cr, gpointer data) noexcept
{
    auto* self = static_cast<DirectFrames*>(data);
    if (!self->running() || self->taking_page_pixels_)
        return FALSE;
    cairo_rectangle_list_t* drawn = cairo_copy_clip_rectangle_list(cr);
    bool under = drawn->status != CAIRO_STATUS_SUCCESS;  // not a list: take no chances
    for (int i = 0; !under && i < drawn->num_rectangles; ++i) {
        const cairo_rectangle_t& r = drawn->rectangles[i];
        GdkRectangle area { static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
            static_cast<int>(std::ceil(r.x + r.width) - std::floor(r.x)), static_cast<int>(std::ceil(r.y + r.height) - std::floor(r.y)) };
        under = overlaps(area, self->placed_in_page_);
    }
    cairo_rectangle_list_destroy(drawn);
    if (under)
        self->take_scene_soon();
    return FALSE;
}

void DirectFrames::on_placement_changed(GtkWidget*, gpointer data) noexcept
{
    auto* self = static_cast<DirectFrames*>(data);
    if (self->running())
        self->take_scene_soon();
}

// Outside GTK's drawing: the page is drawn again for its pixels.
void DirectFrames::take_scene_soon()
{
    if (!scene_idle_)
        scene_idle_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &on_take_scene, this, nullptr);
}

gboolean DirectFrames::on_take_scene(gpointer data) noexcept
{
    auto* self = static_cast<DirectFrames*>(data);
    self->scene_idle_ = 0;
    std::shared_ptr<Scene> scene;
    bool placed = false;
    // Out of memory for a few kilobytes: no frames until the next change.
    guard_callback("spinner frames", [&] {
        scene = std::make_shared<Scene>();
        placed = self->take_scene(*scene);
    });
    std::lock_guard lock(self->mutex_);
    if (!placed)
        self->scene_.reset();
    else if (!self->scene_ || !self->scene_->same_as(*scene))
        self->scene_ = std::move(scene);
    return G_SOURCE_REMOVE;
}

bool DirectFrames::take_scene(Scene& scene)
{
#ifdef GDK_WINDOWING_X11
    if (!gtk_widget_get_mapped(widget_) || !gtk_widget_get_realized(page_) || !paint_)
        return false;
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget_);
    GdkWindow* window = gtk_widget_is_toplevel(toplevel) ? gtk_widget_get_window(toplevel) : nullptr;
    int width = gtk_widget_get_allocated_width(widget_);
    int height = gtk_widget_get_allocated_height(widget_);
    if (!window || width <= 0 || height <= 0)
        return false;
    int x = 0, y = 0;
    GdkRectangle in_page { 0, 0, width, height };
    if (!gtk_widget_translate_coordinates(widget_, toplevel, 0, 0, &x, &y)
        || !gtk_widget_translate_coordinates(widget_, page_, 0, 0, &in_page.x, &in_page.y))
        return false;

    int scale = gdk_window_get_scale_factor(window);
    scene.window = static_cast<uint32_t>(GDK_WINDOW_XID(window));
    scene.scale = scale;
    scene.depth = static_cast<uint8_t>(gdk_visual_get_depth(gdk_window_get_visual(window)));
    scene.x = x * scale;
    scene.y = y * scale;
    scene.width = width * scale;
    scene.height = height * scale;
    scene.paint = paint_;
    scene.cycle = cycle_;
    scene.look = look_;
    scene.page_pixels.assign(static_cast<size_t>(scene.width) * scene.height, 0xff000000);

    // The page's pixels under the widget, at the window's resolution.
    cairo_surface_t* pixels = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(scene.page_pixels.data()),
        CAIRO_FORMAT_ARGB32, scene.width, scene.height, scene.width * 4);
    cairo_surface_set_device_scale(pixels, scale, scale);
    cairo_t* cr = cairo_create(pixels);
    cairo_translate(cr, -in_page.x, -in_page.y);
    cairo_rectangle(cr, in_page.x, in_page.y, width, height);
    cairo_clip(cr);
    taking_page_pixels_ = true;
    gtk_widget_draw(page_, cr);
    taking_page_pixels_ = false;
    cairo_destroy(cr);
    cairo_surface_destroy(pixels);
    placed_in_page_ = in_page;
    return true;
#else
    (void)scene;
    return false;
#endif
}

std::vector<uint32_t> DirectFrames::draw_frame(const Scene& scene, gint64 frame_time_us)
{
    std::vector<uint32_t> frame = scene.page_pixels;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.data()),
        CAIRO_FORMAT_ARGB32, scene.width, scene.height, scene.width * 4);
    cairo_surface_set_device_scale(surface, scene.scale, scene.scale);
    cairo_t* cr = cairo_create(surface);
    scene.paint(cr, frame_time_us);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return frame;
}

void DirectFrames::run_frames(xcb_connection_t* connection, gint64 frame_us)
{
#ifdef GDK_WINDOWING_X11
    // Frame times are GLib's monotonic clock, which is the steady clock's.
    auto at = [](gint64 us) { return std::chrono::steady_clock::time_point(std::chrono::microseconds(us)); };
    gint64 next_us = g_get_monotonic_time();
    uint32_t gc = 0;
    uint32_t gc_window = 0;
    std::shared_ptr<const Scene> scene;
    KeptFrames kept;  // of this scene
    std::shared_ptr<const Scene> kept_for;
    for (unsigned long round = 0;; ++round) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, at(next_us), [this] { return stopping_; }))
                break;
            scene = scene_;
        }
        // The frame shows the moment it was due: on the grid, so the ring
        // turns evenly and its frames come round again.
        gint64 frame_time_us = next_us;
        gint64 now_us = g_get_monotonic_time();
        // Frames the machine held up are skipped.
        next_us += frame_us;
        if (next_us <= now_us)
            next_us = now_us + frame_us - (now_us - next_us) % frame_us;
        if (!scene)
            continue;

        if (gc_window != scene->window) {
            if (gc)
                xcb_free_gc(connection, gc);
            gc = xcb_generate_id(connection);
            xcb_create_gc(connection, gc, scene->window, 0, nullptr);
            gc_window = scene->window;
        }
        if (kept_for != scene) {
            kept.clear();
            kept_for = scene;
        }
        try {
            put_frame(connection, gc, *scene, frame_time_us, kept);
        } catch (...) {
            // Out of memory for a frame: this one is skipped.
            kept.clear();
        }
        frames_.fetch_add(1, std::memory_order_relaxed);
        if (round % 64 == 0)
            drop_events(connection);
    }
    if (gc)
        xcb_free_gc(connection, gc);
    xcb_flush(connection);
#else
    (void)connection;
    (void)frame_us;
#endif
}

void DirectFrames::put_frame(xcb_connection_t* connection, uint32_t gc, const Scene& scene, gint64 frame_time_us, KeptFrames& kept)
{
#ifdef GDK_WINDOWING_X11
    // A cycle's frame is drawn once for its step and kept; any other is
    // drawn each time, kept only as the last.
    const std::vector<uint32_t>* frame = nullptr;
    const auto& cycle = scene.cycle;
    if (cycle.length_us <= 0) {
        kept.clear();
        frame = &kept.emplace(0, draw_frame(scene, frame_time_us)).first->second;
    } else {
        gint64 into = ((frame_time_us - cycle.start_us) % cycle.length_us + cycle.length_us) % cycle.length_us;
        gint64 step = (into * cycle_steps + cycle.length_us / 2) / cycle.length_us % cycle_steps;
        auto found = kept.find(step);
        if (found == kept.end()) {
            if ((kept.size() + 1) * scene.page_pixels.size() * 4 > kept_frames_bytes)
                kept.clear();
            found = kept.emplace(step, draw_frame(scene, cycle.start_us + step * cycle.length_us / cycle_steps)).first;
        }
        frame = &found->second;
    }
    // Depth 24 or 32 alike take 32-bit pixels; the page under the
    // widget is opaque, so the alpha byte is full for either.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, scene.window, gc, scene.width, scene.height, scene.x, scene.y, 0,
        scene.depth, static_cast<uint32_t>(frame->size() * 4), reinterpret_cast<const uint8_t*>(frame->data()));
    xcb_flush(connection);
#else
    (void)connection;
    (void)gc;
    (void)scene;
    (void)frame_time_us;
    (void)kept;
#endif
}

} // namespace platform
