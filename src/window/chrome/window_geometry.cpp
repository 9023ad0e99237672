#include "window/chrome/window_geometry.h"

#include "platform/callback_guard.h"

#include <gdk/gdk.h>

#include <algorithm>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace window {

namespace {

    constexpr guint settle_ms = 500;
    constexpr guint frame_check_ms = 250;

    // Only X11 tells a client where its window is and lets it choose; on
    // Wayland the compositor places windows and keeps that to itself.
    bool display_reports_positions()
    {
#ifdef GDK_WINDOWING_X11
        return GDK_IS_X11_DISPLAY(gdk_display_get_default());
#else
        return false;
#endif
    }

    // The work area of the monitor the window will land on: the one under
    // the middle of its saved place, else the primary, else the first.
    ScreenArea work_area_for(const WindowState& state)
    {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return {};
        GdkMonitor* monitor = nullptr;
        if (state.position)
            monitor = gdk_display_get_monitor_at_point(
                display, state.position->x + state.width / 2, state.position->y + state.height / 2);
        if (!monitor)
            monitor = gdk_display_get_primary_monitor(display);
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        if (!monitor)
            return {};
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        return { area.x, area.y, area.width, area.height };
    }

    constexpr auto unsized_states = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN
        | GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_LEFT_TILED | GDK_WINDOW_STATE_RIGHT_TILED
        | GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_BOTTOM_TILED);

} // namespace

GeometryKeeper::GeometryKeeper(GtkWindow* window, WebKitWebView* web_view, const WindowSettings& settings)
    : window_(window)
    , web_view_(web_view)
    , events_(*settings.events)
    , positions_known_(display_reports_positions())
    , reported_(settings.saved_state)
{
    WindowState wanted = settings.saved_state.value_or(WindowState {});
    if (wanted.width <= 0 || wanted.height <= 0) {
        wanted.width = settings.width;
        wanted.height = settings.height;
    }
    wanted.zoom = clamp_zoom(wanted.zoom);
    if (!positions_known_)
        wanted.position.reset();
    const ScreenArea area = work_area_for(wanted);
    state_ = fit_into_work_area(wanted, area, settings.min_width, settings.min_height);
    normal_ = NormalGeometry(state_.width, state_.height, state_.position);
    // The minimum gives way on a screen smaller than it; the web view's
    // request is the window's minimum.
    gtk_widget_set_size_request(GTK_WIDGET(web_view_), minimum_within(settings.min_width, area.width),
        minimum_within(settings.min_height, area.height));

    gtk_window_set_default_size(window_, state_.width, state_.height);
    if (state_.position)
        gtk_window_move(window_, state_.position->x, state_.position->y);
    if (state_.maximized)
        gtk_window_maximize(window_);
    webkit_web_view_set_zoom_level(web_view_, state_.zoom);

    connections_.push_back(platform::connect(GTK_WIDGET(window_), "configure-event", &on_configure, this));
    connections_.push_back(platform::connect(GTK_WIDGET(window_), "window-state-event", &on_window_state, this));
    connections_.push_back(platform::connect(web_view_, "notify::zoom-level", &on_zoom, this));
    connections_.push_back(platform::connect(GTK_WIDGET(window_), "map-event", &on_map, this));
}

GeometryKeeper::~GeometryKeeper()
{
    settle_.stop();
    if (reported_ != state_)
        platform::guard_callback("window state", [&] { report(); });
}

gboolean GeometryKeeper::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) noexcept
{
    platform::guard_callback("window geometry", [&] { static_cast<GeometryKeeper*>(self)->take_geometry(); });
    return FALSE;
}

gboolean GeometryKeeper::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept
{
    auto* self = static_cast<GeometryKeeper*>(data);
    platform::guard_callback("window state", [&] {
        self->state_.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        int width = 0;
        int height = 0;
        gtk_window_get_size(self->window_, &width, &height);
        if (self->normal_.state_changed((event->new_window_state & unsized_states) != 0, width, height))
            self->take_normal();
        // Back from maximised: the normal size arrives with a later configure.
        self->changed();
    });
    return FALSE;
}

void GeometryKeeper::on_zoom(WebKitWebView* web_view, GParamSpec*, gpointer data) noexcept
{
    auto* self = static_cast<GeometryKeeper*>(data);
    platform::guard_callback("page zoom", [&] {
        self->state_.zoom = clamp_zoom(webkit_web_view_get_zoom_level(web_view));
        self->changed();
    });
}

gboolean GeometryKeeper::on_map(GtkWidget*, GdkEvent*, gpointer data) noexcept
{
    auto* self = static_cast<GeometryKeeper*>(data);
    if (!self->frame_checked_) {
        self->frame_checked_ = true;
        // The window manager's frame is known only a moment after mapping.
        platform::guard_callback("window frame", [&] { self->frame_check_.start(frame_check_ms, [self] { self->keep_frame_inside(); }); });
    }
    return FALSE;
}

// The fitting before the window was shown knew nothing of the title bar and
// borders the desktop adds; once they are known, a frame that reaches past
// the work area is made smaller and moved back inside.
void GeometryKeeper::keep_frame_inside()
{
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!surface || (gdk_window_get_state(surface) & unsized_states))
        return;
    // Just back from maximised, its frame is on but its size still the
    // large one: the normal size is what must fit.
    if (!normal_.normal_now()) {
        frame_check_waiting_ = true;
        return;
    }
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
    if (!monitor)
        return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    int too_wide = std::max(0, frame.width - area.width);
    int too_high = std::max(0, frame.height - area.height);
    if (too_wide || too_high) {
        // The frame's share comes off the minimum too, so the window can shrink.
        int min_width = 0;
        int min_height = 0;
        gtk_widget_get_size_request(GTK_WIDGET(web_view_), &min_width, &min_height);
        gtk_widget_set_size_request(GTK_WIDGET(web_view_), std::max(1, std::min(min_width, width - too_wide)),
            std::max(1, std::min(min_height, height - too_high)));
        gtk_window_resize(window_, std::max(1, width - too_wide), std::max(1, height - too_high));
    }
    if (!positions_known_)
        return;
    int x = std::max(area.x, std::min(frame.x, area.x + area.width - (frame.width - too_wide)));
    int y = std::max(area.y, std::min(frame.y, area.y + area.height - (frame.height - too_high)));
    if (x != frame.x || y != frame.y)
        gtk_window_move(window_, x, y);
}

void GeometryKeeper::take_geometry()
{
    // A maximised, full-screen or tiled window keeps the size it had before.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    const bool unsized = surface && (gdk_window_get_state(surface) & unsized_states);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    std::optional<WindowPosition> position;
    if (positions_known_ && !unsized) {
        position.emplace();
        gtk_window_get_position(window_, &position->x, &position->y);
    }
    if (normal_.configured(width, height, position, unsized))
        take_normal();
    changed();
    if (frame_check_waiting_ && normal_.normal_now()) {
        frame_check_waiting_ = false;
        keep_frame_inside();
    }
}

void GeometryKeeper::take_normal()
{
    state_.width = normal_.width();
    state_.height = normal_.height();
    state_.position = normal_.position();
}

void GeometryKeeper::changed()
{
    if (reported_ == state_) {
        settle_.stop();
        return;
    }
    settle_.start(settle_ms, [this] { report(); });
}

void GeometryKeeper::report()
{
    normal_.settled();
    reported_ = state_;
    events_.state_changed(state_);
}

} // namespace window
