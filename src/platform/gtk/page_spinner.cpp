/*
 * Lays a spinner over the web view in a GtkOverlay and keeps it turning while a request is set and
 * its widget is mapped. Showing, hiding, mapping and unmapping all lead to one decision, which
 * runs either the direct frames' thread or, failing that, a GTK tick callback that queues redraws.
 * Both ways draw with the same painter, a closure holding copies of the request, zoom, placement
 * and start time, so a change to the request or zoom needs a new one.
 */
#include "platform/gtk/page_spinner.h"

#include <cmath>

namespace platform {

PageSpinner::PageSpinner(WebKitWebView* web_view)
    : web_view_(web_view)
    , overlay_(gtk_overlay_new())
    , spinner_(gtk_drawing_area_new())
{
    // Lets the tick callback be removed later without touching a widget that is already gone.
    g_weak_ref_init(&spinner_ref_, spinner_);
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(web_view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), spinner_);
    // Clicks and pointer go to the page underneath.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), spinner_, TRUE);
    gtk_widget_set_no_show_all(spinner_, TRUE);

    connections_.push_back(connect(GTK_OVERLAY(overlay_), "get-child-position", &on_child_position, this));
    connections_.push_back(connect(spinner_, "draw", &on_draw, this));
    connections_.push_back(connect(spinner_, "map", &on_mapped_changed, this));
    connections_.push_back(connect(spinner_, "unmap", &on_mapped_changed, this));
    connections_.push_back(connect(web_view, "notify::zoom-level", &on_zoom, this));
    direct_frames_ = DirectFrames::create(spinner_, GTK_WIDGET(web_view));
}

PageSpinner::~PageSpinner()
{
    // Must come before the weak reference is cleared, which it reads to find the widget.
    stop_turning();
    g_weak_ref_clear(&spinner_ref_);
}

void PageSpinner::show(const SpinnerRequest& request)
{
    // A new request while one is showing keeps the start time, so the turn goes on without a jump.
    if (!request_)
        started_us_ = g_get_monotonic_time();
    request_ = request;
    gtk_widget_show(spinner_);
    // Makes the overlay ask for the child's position again, as the request may have moved.
    gtk_widget_queue_resize(spinner_);
    if (direct_frames_)
        direct_frames_->paint_with(frame_painter(), frame_cycle());
    update_turning();
}

void PageSpinner::hide()
{
    // Cleared first, because hiding a mapped widget emits unmap, whose handler already decides by
    // the request.
    request_.reset();
    gtk_widget_hide(spinner_);
    update_turning();
}

double PageSpinner::zoom() const { return webkit_web_view_get_zoom_level(web_view_); }

void PageSpinner::update_turning()
{
    bool should_turn = request_ && gtk_widget_get_mapped(spinner_);
    if (!should_turn)
        stop_turning();
    else if (direct_frames_ && direct_frames_->start(frame_painter(), frame_cycle()))
        return;
    else if (!tick_id_)
        tick_id_ = gtk_widget_add_tick_callback(spinner_, &on_tick, this, nullptr);
}

void PageSpinner::stop_turning() noexcept
{
    if (direct_frames_)
        direct_frames_->stop();
    if (!tick_id_)
        return;
    // Gives a strong reference, or null once the widget is finalized; its tick callback went with
    // it, so only the id is left to clear.
    if (gpointer widget = g_weak_ref_get(&spinner_ref_)) {
        gtk_widget_remove_tick_callback(GTK_WIDGET(widget), tick_id_);
        g_object_unref(widget);
    }
    tick_id_ = 0;
}

// The square the spinner covers, in the overlay's pixels: the page's box
// scaled by the zoom, widened to whole pixels and by one for the edges'
// smoothing.
gboolean PageSpinner::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data) noexcept
{
    auto* self = static_cast<PageSpinner*>(data);
    if (child != self->spinner_ || !self->request_)
        return FALSE;
    auto placed = self->placement();
    *allocation = placed;
    return TRUE;
}

// Needs a request. With x 10, size 20 and zoom 1.25 the box runs from 12.5 to 37.5: left is 12 - 1
// = 11, the right edge 38 + 1 = 39, the width 28.
GdkRectangle PageSpinner::placement() const
{
    const auto& r = *request_;
    double zoom = this->zoom();
    int left = static_cast<int>(std::floor(r.x * zoom)) - 1;
    int top = static_cast<int>(std::floor(r.y * zoom)) - 1;
    return GdkRectangle {
        .x = left,
        .y = top,
        .width = static_cast<int>(std::ceil((r.x + r.size) * zoom)) + 1 - left,
        .height = static_cast<int>(std::ceil((r.y + r.size) * zoom)) + 1 - top,
    };
}

gboolean PageSpinner::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) noexcept
{
    auto* self = static_cast<PageSpinner*>(data);
    if (!self->request_)
        return FALSE;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    // Frame clock and fallback both count monotonic microseconds, as the start time does.
    self->frame_painter()(cr, clock ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time());
    ++self->frames_drawn_;
    return FALSE;
}

DirectFrames::Cycle PageSpinner::frame_cycle() const
{
    if (!request_)
        return {};
    // The period in seconds becomes microseconds: 1.5 gives 1500000.
    return { .start_us = started_us_, .length_us = static_cast<gint64>(request_->period * 1e6) };
}

DirectFrames::Paint PageSpinner::frame_painter() const
{
    if (!request_)
        return {};
    // The overlay gives the spinner a window of its own at its placement.
    return [request = *request_, zoom = zoom(), at = placement(), started_us = started_us_](cairo_t* cr, gint64 frame_time_us) {
        // Where the page's box falls inside this widget, to the fraction of a pixel.
        cairo_save(cr);
        // Moved before scaling, so the offset is in widget pixels: 12.5 - 11 = 1.5 in the example
        // above.
        cairo_translate(cr, request.x * zoom - at.x, request.y * zoom - at.y);
        cairo_scale(cr, zoom, zoom);
        draw_spinner(cr, request, spinner_turn(request, frame_time_us - started_us));
        cairo_restore(cr);
    };
}

gboolean PageSpinner::on_tick(GtkWidget* widget, GdkFrameClock*, gpointer) noexcept
{
    gtk_widget_queue_draw(widget);
    return G_SOURCE_CONTINUE;
}

void PageSpinner::on_mapped_changed(GtkWidget*, gpointer data) noexcept
{
    static_cast<PageSpinner*>(data)->update_turning();
}

void PageSpinner::on_zoom(WebKitWebView*, GParamSpec*, gpointer data) noexcept
{
    auto* self = static_cast<PageSpinner*>(data);
    if (!self->request_)
        return;
    // Zoom changes both the widget's box and what the painter captured, so both are renewed.
    gtk_widget_queue_resize(self->spinner_);
    if (self->direct_frames_)
        self->direct_frames_->paint_with(self->frame_painter(), self->frame_cycle());
}

} // namespace platform
