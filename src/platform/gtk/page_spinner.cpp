#include "platform/gtk/page_spinner.h"

#include <cmath>

namespace platform {

PageSpinner::PageSpinner(WebKitWebView* web_view)
    : web_view_(web_view)
    , overlay_(gtk_overlay_new())
    , spinner_(gtk_drawing_area_new())
{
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
}

PageSpinner::~PageSpinner()
{
    stop_turning();
    g_weak_ref_clear(&spinner_ref_);
}

void PageSpinner::show(const SpinnerRequest& request)
{
    if (!request_)
        started_us_ = g_get_monotonic_time();
    request_ = request;
    gtk_widget_show(spinner_);
    gtk_widget_queue_resize(spinner_);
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
    bool should_turn = request_ && gtk_widget_get_mapped(spinner_);
    if (should_turn && !tick_id_)
        tick_id_ = gtk_widget_add_tick_callback(spinner_, &on_tick, this, nullptr);
    else if (!should_turn)
        stop_turning();
}

void PageSpinner::stop_turning() noexcept
{
    if (!tick_id_)
        return;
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
    const auto& r = *self->request_;
    double zoom = self->zoom();
    // The overlay gives the spinner a window of its own at its placement.
    GdkRectangle at = self->placement();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    gint64 now = clock ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();

    // Where the page's box falls inside this widget, to the fraction of a pixel.
    cairo_translate(cr, r.x * zoom - at.x, r.y * zoom - at.y);
    cairo_scale(cr, zoom, zoom);
    draw_spinner(cr, r, spinner_turn(r, now - self->started_us_));
    ++self->frames_drawn_;
    return FALSE;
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
    if (self->request_)
        gtk_widget_queue_resize(self->spinner_);
}

} // namespace platform
