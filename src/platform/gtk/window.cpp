#include "platform/gtk/window.h"

#include "platform/gtk/app_core.h"
#include "platform/gtk/window_conventions.h"

#include "platform/callback_guard.h"
#include "platform/diagnostics.h"
#include "platform/gtk/window_occlusion.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform {

namespace {

GObjectPtr<GdkPixbuf> load_icon(const AppConfig& config)
{
    if (config.window_icon.empty())
        return {};
    auto png = decompress(config.window_icon.front());
    if (!png)
        return {};
    ErrorHolder error;
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", error.out()));
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png->data()), png->size(), error.out())
        || !gdk_pixbuf_loader_close(loader.get(), error.out())) {
        // The window simply has no icon of its own.
        report_diagnostic("window icon: " + error.message());
        return {};
    }
    return GObjectPtr<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// Paints `background` from the window's very first frame: the X server
// fills the window with it when it is mapped, before GTK or WebKit draw
// anything, and GTK draws it behind the web view afterwards.
void paint_background_early(GtkWindow* window, const GdkRGBA& background)
{
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    GCharHolder color(gdk_rgba_to_string(&background));
    std::string css = std::string("window { background-color: ") + color.get() + "; }";
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
        GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    gtk_widget_realize(GTK_WIDGET(window));
    // The only way to set the server-side background in GTK 3.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gtk_widget_get_window(GTK_WIDGET(window)), &background);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

std::optional<url::Url> current_address(WebKitWebView* web_view)
{
    const char* uri = webkit_web_view_get_uri(web_view);
    return uri ? url::parse(uri) : std::nullopt;
}

std::optional<url::Url> request_address(WebKitNavigationPolicyDecision* decision)
{
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? url::parse(uri) : std::nullopt;
}

// A destroyed window leaves the application; the loop ends with the last one.
void on_window_destroyed(GtkWidget* widget, gpointer data) noexcept
{
    auto& windows = static_cast<AppCore*>(data)->windows;
    guard_callback("window closed", [&] {
        std::unique_ptr<Window> closing;
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (GTK_WIDGET(it->second->gtk_window()) == widget) {
                closing = std::move(it->second);
                windows.erase(it);
                break;
            }
        }
        // Its connections go with it, this one included; the web view is
        // still alive here, as GTK destroys children after this handler.
        closing.reset();
    });
    if (windows.empty() && gtk_main_level() > 0)
        gtk_main_quit();
}

} // namespace

class WindowFactory {
public:
    static std::variant<std::unique_ptr<Window>, std::string> build(AppCore& core, WindowSettings settings)
    {
        std::unique_ptr<Window> window(new Window(std::move(settings)));
        const auto& s = window->settings_;

        auto content_manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        auto web_settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new_with_settings(
            "enable-developer-extras", FALSE,
            "javascript-can-open-windows-automatically", FALSE,
            "allow-file-access-from-file-urls", FALSE,
            "allow-universal-access-from-file-urls", FALSE,
            nullptr));
        auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
            "web-context", core.web_context.get(),
            "user-content-manager", content_manager.get(),
            "settings", web_settings.get(),
            nullptr));
        if (!web_view)
            return std::string("the web view could not be created");

        GdkRGBA background;
        bool has_background = gdk_rgba_parse(&background, s.background.c_str());
        if (has_background)
            webkit_web_view_set_background_color(web_view, &background);

        window->connections_.push_back(attach_command_bridge(core, web_view, content_manager.get()));
        window->connections_.push_back(connect(web_view, "decide-policy", &Window::on_decide_policy, window.get()));
        window->connections_.push_back(connect(web_view, "load-changed", &Window::on_load_changed, window.get()));
        window->connections_.push_back(
            connect(web_view, "web-process-terminated", &Window::on_web_process_terminated, window.get()));
        window->connections_.push_back(connect(web_view, "load-failed", &Window::on_load_failed, window.get()));

        auto* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(gtk_window, s.title.c_str());
        gtk_window_set_default_size(gtk_window, s.width, s.height);
        // The web view's request is the window's minimum inner size.
        gtk_widget_set_size_request(GTK_WIDGET(web_view), s.min_width, s.min_height);
        if (auto icon = load_icon(core.context.config))
            gtk_window_set_icon(gtk_window, icon.get());

        window->window_ = gtk_window;
        window->web_view_ = web_view;
        // The find bar above the page, the keys, closing, permissions and
        // the remembered size and zoom.
        window->conventions_ = std::make_unique<WindowConventions>(*window);
        gtk_container_add(GTK_CONTAINER(gtk_window), window->conventions_->content());
        if (has_background)
            paint_background_early(gtk_window, background);
        window->connections_.push_back(connect(GTK_WIDGET(gtk_window), "destroy", &on_window_destroyed, &core));
        window->connections_.push_back(pause_drawing_while_covered(gtk_window, web_view));

        webkit_web_view_load_uri(web_view, s.first_page.c_str());
        gtk_widget_show_all(GTK_WIDGET(gtk_window));
        return window;
    }
};

std::variant<std::unique_ptr<Window>, std::string> build_window(AppCore& core, WindowSettings settings)
{
    return WindowFactory::build(core, std::move(settings));
}

Window::Window(WindowSettings settings) : settings_(std::move(settings)) {}

Window::~Window() = default;

void Window::navigate(const url::Url& address)
{
    webkit_web_view_load_uri(web_view_, address.href().c_str());
}

void Window::evaluate_script(const std::string& script)
{
    webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Window::evaluate_script(const std::string& script, ScriptResultHandler on_result)
{
    webkit_web_view_evaluate_javascript(
        web_view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptResultHandler> handler(static_cast<ScriptResultHandler*>(data));
            guard_callback("script result", [&] {
                ErrorHolder error;
                auto value = GObjectPtr<JSCValue>::adopt(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
                std::string json;
                if (error) {
                    if (!error.cancelled())
                        report_diagnostic("script failed: " + error.message());
                } else if (value) {
                    GCharHolder text(jsc_value_to_json(value.get(), 0));
                    if (text)
                        json = text.get();
                }
                (*handler)(std::move(json));
            });
        },
        new ScriptResultHandler(std::move(on_result)));
}

gboolean Window::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) noexcept
{
    auto* self = static_cast<Window*>(data);
    auto handled = guard_callback(
        "navigation policy", [&] { return std::optional<gboolean>(self->decide_policy(decision, type)); },
        std::optional<gboolean>());
    if (handled)
        return *handled;
    // Whatever went wrong in a hook, the navigation does not happen.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean Window::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    Window* self = this;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto address = request_address(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        bool allowed = address && self->settings_.on_navigation && self->settings_.on_navigation(*address);
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        // No second window is ever opened; the hook decides what else happens.
        if (auto address = request_address(WEBKIT_NAVIGATION_POLICY_DECISION(decision)); address && self->settings_.on_new_window)
            self->settings_.on_new_window(*address);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void Window::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) noexcept
{
    auto* self = static_cast<Window*>(data);
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
        return;
    if (!self->settings_.on_page_load)
        return;
    guard_callback("page load", [&] {
        if (auto address = current_address(web_view))
            self->settings_.on_page_load(
                *self, *address, event == WEBKIT_LOAD_STARTED ? PageLoadEvent::Started : PageLoadEvent::Finished);
    });
}

} // namespace platform
