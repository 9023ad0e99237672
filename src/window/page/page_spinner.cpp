/*
 * Keeps a drawing area in an overlay above the web view and animates it only while there is a
 * request, the widget is mapped and it is not fully covered. show() and hide() set the request,
 * the map, unmap and visibility signals change the rest, and each of them ends in
 * update_turning(), which starts or stops one of two drivers. With a native window a timer paints
 * the frames directly; otherwise a tick callback queues ordinary draws. Both take the angle from
 * the time since started_us_, so after a pause the ring is where it would have been without one.
 */
#include "window/page/page_spinner.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <utility>

namespace window {

PageSpinner::PageSpinner(WebKitWebView* web_view)
    : web_view_(web_view)
    , overlay_(gtk_overlay_new())
    , spinner_(gtk_drawing_area_new())
{
    // GTK may destroy the spinner before this object goes; the weak reference lets stop_turning()
    // find that out.
    g_weak_ref_init(&spinner_ref_, spinner_);
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(web_view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), spinner_);
    // Clicks and pointer go to the page underneath.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), spinner_, TRUE);
    // gtk_widget_show_all() on the window would otherwise show the square with no request behind
    // it.
    gtk_widget_set_no_show_all(spinner_, TRUE);
    // Without this mask no visibility events are asked for, and covered_ would stay false.
    gtk_widget_add_events(spinner_, GDK_VISIBILITY_NOTIFY_MASK);

    connections_.push_back(platform::connect(GTK_OVERLAY(overlay_), "get-child-position", &on_child_position, this));
    connections_.push_back(platform::connect(spinner_, "draw", &on_draw, this));
    connections_.push_back(platform::connect(spinner_, "realize", &on_realized, this));
    connections_.push_back(platform::connect(spinner_, "map", &on_mapped_changed, this));
    connections_.push_back(platform::connect(spinner_, "unmap", &on_mapped_changed, this));
    connections_.push_back(platform::connect(spinner_, "visibility-notify-event", &on_visibility, this));
    connections_.push_back(platform::connect(web_view, "notify::zoom-level", &on_zoom, this));
}

PageSpinner::~PageSpinner()
{
    // The timer and the tick callback hold a bare `this`, so they must go first; the weak
    // reference is cleared afterwards because stop_turning() reads it.
    stop_turning();
    g_weak_ref_clear(&spinner_ref_);
}

void PageSpinner::show(const SpinnerRequest& request)
{
    // A new request while one is already shown keeps the start time, so the ring does not start
    // over.
    if (!request_)
        started_us_ = g_get_monotonic_time();
    request_ = request;
    gtk_widget_show(spinner_);
    // The request may move a square that is already visible; a new allocation makes the overlay
    // ask on_child_position() again.
    gtk_widget_queue_resize(spinner_);
    gtk_widget_queue_draw(spinner_);
    update_turning();
}

void PageSpinner::hide()
{
    request_.reset();
    gtk_widget_hide(spinner_);
    update_turning();
}

double PageSpinner::zoom() const { return webkit_web_view_get_zoom_level(web_view_); }

void PageSpinner::update_turning()
{
    // A mapped widget is realized too, so gtk_widget_get_window() below has a window to give.
    bool should_turn = request_ && gtk_widget_get_mapped(spinner_) && !covered_;
    if (!should_turn)
        stop_turning();
    else if (tick_id_ || timer_id_)
        return;
    else if (gdk_window_has_native(gtk_widget_get_window(spinner_)))
        // About sixty frames a second, whatever the display's refresh.
        timer_id_ = g_timeout_add_full(G_PRIORITY_DEFAULT, 16, &on_timer, this, nullptr);
    else
        tick_id_ = gtk_widget_add_tick_callback(spinner_, &on_tick, this, nullptr);
}

void PageSpinner::stop_turning() noexcept
{
    if (timer_id_)
        g_source_remove(std::exchange(timer_id_, 0));
    if (!tick_id_)
        return;
    // A widget already gone took its tick callback along; then only the id is left to clear.
    if (gpointer widget = g_weak_ref_get(&spinner_ref_)) {
        gtk_widget_remove_tick_callback(GTK_WIDGET(widget), tick_id_);
        g_object_unref(widget);
    }
    tick_id_ = 0;
}

gboolean PageSpinner::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data) noexcept
{
    auto* self = static_cast<PageSpinner*>(data);
    // FALSE leaves the placing to GtkOverlay's own rules.
    if (child != self->spinner_ || !self->request_)
        return FALSE;
    *allocation = spinner_square(*self->request_, self->zoom());
    return TRUE;
}

// An X window of its own: the X server clips the square's frames to it,
// and GTK repaints it without the page's window. Elsewhere the square is
// drawn as part of the window, which a compositor shows again only where
// it changed.
void PageSpinner::on_realized(GtkWidget* widget, gpointer) noexcept
{
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget)))
        gdk_window_ensure_native(gtk_widget_get_window(widget));
#else
    (void)widget;
#endif
}

gboolean PageSpinner::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) noexcept
{
    auto* self = static_cast<PageSpinner*>(data);
    if (!self->request_)
        return FALSE;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    // Both clocks share one time base, so either can be measured against started_us_. A frame's
    // time may lie just before the start; spinner_turn() copes with the negative difference.
    gint64 now = clock ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
    draw_spinner_frame(cr, *self->request_, self->zoom(), spinner_turn(*self->request_, now - self->started_us_));
    ++self->frames_drawn_;
    return TRUE;
}

// A whole frame into the square's own window, in GDK's buffer so that no
// half-drawn frame shows, and sent to the X server at once.
gboolean PageSpinner::on_timer(gpointer data) noexcept
{
    // Relies on a realized widget and a set request, without testing for them: update_turning()
    // starts the timer only with both, and hiding or unmapping stops it.
    auto* self = static_cast<PageSpinner*>(data);
    GdkWindow* window = gtk_widget_get_window(self->spinner_);
    cairo_rectangle_int_t whole { 0, 0, gdk_window_get_width(window), gdk_window_get_height(window) };
    cairo_region_t* region = cairo_region_create_rectangle(&whole);
    GdkDrawingContext* context = gdk_window_begin_draw_frame(window, region);
    cairo_region_destroy(region);
    draw_spinner_frame(gdk_drawing_context_get_cairo_context(context), *self->request_, self->zoom(),
        spinner_turn(*self->request_, g_get_monotonic_time() - self->started_us_));
    gdk_window_end_draw_frame(window, context);
    gdk_display_flush(gdk_window_get_display(window));
    ++self->frames_drawn_;
    return G_SOURCE_CONTINUE;
}

gboolean PageSpinner::on_tick(GtkWidget* widget, GdkFrameClock*, gpointer) noexcept
{
    gtk_widget_queue_draw(widget);
    return G_SOURCE_CONTINUE;
}

void PageSpinner::on_mapped_changed(GtkWidget*, gpointer data) noexcept
{
    // GTK runs its own map and unmap handling before these handlers, so the mapped flag already
    // has its new value.
    auto* self = static_cast<PageSpinner*>(data);
    // A window mapped again hears afresh how much of it shows.
    if (!gtk_widget_get_mapped(self->spinner_))
        self->covered_ = false;
    self->update_turning();
}

gboolean PageSpinner::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer data) noexcept
{
    auto* self = static_cast<PageSpinner*>(data);
    // A partly covered square goes on turning.
    self->covered_ = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    self->update_turning();
    return FALSE;
}

void PageSpinner::on_zoom(WebKitWebView*, GParamSpec*, gpointer data) noexcept
{
    auto* self = static_cast<PageSpinner*>(data);
    if (!self->request_)
        return;
    // The square's place and size depend on the zoom. While hidden there is nothing to place, and
    // show() asks for a new allocation itself.
    gtk_widget_queue_resize(self->spinner_);
}

} // namespace window
