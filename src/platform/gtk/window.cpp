#include "platform/gtk/window.h"

#include "platform/gtk/app_core.h"
#include "platform/gtk/window_conventions.h"

#include "platform/callback_guard.h"
#include "platform/diagnostics.h"
#include "platform/gtk/window_occlusion.h"
#include "platform/gtk/blocked_request_watch.h"
#include "platform/gtk/content_filter.h"
#include "platform/gtk/context_menu_filter.h"
#include "platform/gtk/page_spinner.h"
#include "platform/gtk/window_downloads.h"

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

// The X server fills the window with the page's background the moment it is
// mapped, before GTK or WebKit draw anything; set once GTK has made the X
// window (realize runs the class handler first), not by realizing it early,
// which now and then held the page's first load back by half a second.
void set_server_background(GtkWidget* window, gpointer data) noexcept
{
    // The only way to set the server-side background in GTK 3.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gtk_widget_get_window(window), static_cast<const GdkRGBA*>(data));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Paints `background` from the window's very first frame: the X server's
// fill first, then GTK draws it behind the web view.
[[nodiscard]] SignalConnection paint_background_early(GtkWindow* window, const GdkRGBA& background)
{
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    GCharHolder color(gdk_rgba_to_string(&background));
    std::string css = std::string("window { background-color: ") + color.get() + "; }";
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
        GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return connect(GTK_WIDGET(window), "realize", &set_server_background, std::make_unique<GdkRGBA>(background));
}

std::optional<url::Url> current_address(WebKitWebView* web_view)
{
    const char* uri = webkit_web_view_get_uri(web_view);
    return uri ? url::parse(uri) : std::nullopt;
}

std::optional<url::Url> request_address(WebKitNavigationAction* action)
{
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? url::parse(uri) : std::nullopt;
}

WebKitNavigationAction* navigation_action(WebKitPolicyDecision* decision)
{
    return webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

// Only a click or key press counts as the user's; a redirect never does,
// whatever started it. WebKitGTK 4.1 does not say which frame a navigation
// is for; it is taken as the main frame's.
NavigationSource navigation_source(WebKitNavigationAction* action)
{
    bool by_user = action && webkit_navigation_action_is_user_gesture(action) && !webkit_navigation_action_is_redirect(action);
    return NavigationSource { .user_gesture = by_user, .main_frame = true };
}

// The menu keeps the items the settings list.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) noexcept
{
    const auto& kept = *static_cast<const ContextMenuActions*>(data);
    bool filtered = guard_callback("context menu", [&] {
        keep_menu_items(menu, kept);
        return true;
    }, false);
    // A menu that could not be filtered is not shown.
    return filtered ? FALSE : TRUE;
}

bool is_web_address(const url::Url& address)
{
    return address.scheme == "http" || address.scheme == "https";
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
        if (!settings.policy)
            return std::string("the window has no policy");
        std::unique_ptr<Window> window(new Window(std::move(settings)));
        const auto& s = window->settings_;

        auto content_manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        auto web_settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new_with_settings(
            "enable-developer-extras", s.developer_tools ? TRUE : FALSE,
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

        Window* raw = window.get();
        auto window_commands = [raw](const std::string& command, const nlohmann::json& args) {
            return raw->window_command(command, args);
        };
        for (auto& connection : attach_command_bridge(core, web_view, content_manager.get(), window_commands))
            window->connections_.push_back(std::move(connection));
        window->connections_.push_back(connect(web_view, "decide-policy", &Window::on_decide_policy, window.get()));
        window->connections_.push_back(connect(web_view, "load-changed", &Window::on_load_changed, window.get()));
        window->connections_.push_back(
            connect(web_view, "web-process-terminated", &Window::on_web_process_terminated, window.get()));
        window->connections_.push_back(connect(web_view, "load-failed", &Window::on_load_failed, window.get()));
        window->connections_.push_back(connect(web_view, "create", &Window::on_create, window.get()));
        window->connections_.push_back(
            connect(web_view, "context-menu", &on_context_menu, std::make_unique<ContextMenuActions>(s.context_menu)));

        window->request_watch_ = std::make_unique<BlockedRequestWatch>(content_manager.get(),
            core.context.config.asset_scheme, [raw](const std::string& line) { raw->policy().notice(line); });
        // Web pages wait for the request filter; the first page is the
        // program's own and needs none.
        window->content_filter_ = std::make_unique<ContentFilterGate>(content_manager.get(),
            core.context.config.asset_scheme, s.content_filter_dir, [raw](std::optional<std::string> error) {
                if (error) {
                    raw->policy().notice(*error);
                    return;
                }
                if (auto held = std::exchange(raw->held_navigation_, std::nullopt))
                    raw->navigate(*held);
            });

        auto* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(gtk_window, s.title.c_str());
        gtk_window_set_default_size(gtk_window, s.width, s.height);
        // The web view's request is the window's minimum inner size.
        gtk_widget_set_size_request(GTK_WIDGET(web_view), s.min_width, s.min_height);
        if (auto icon = load_icon(core.context.config))
            gtk_window_set_icon(gtk_window, icon.get());

        window->window_ = gtk_window;
        window->web_view_ = web_view;
        window->spinner_ = std::make_unique<PageSpinner>(web_view);
        // The find bar above the page, the keys, closing, permissions and
        // the remembered size and zoom.
        window->conventions_ = std::make_unique<WindowConventions>(*window);
        gtk_container_add(GTK_CONTAINER(gtk_window), window->conventions_->content());
        if (has_background)
            window->connections_.push_back(paint_background_early(gtk_window, background));
        window->connections_.push_back(connect(GTK_WIDGET(gtk_window), "destroy", &on_window_destroyed, &core));
        for (auto& connection : pause_drawing_while_hidden(gtk_window, window->page_area()))
            window->connections_.push_back(std::move(connection));
        window->downloads_ = std::make_unique<WindowDownloads>(
            core.web_context.get(), web_view, gtk_window, s, [raw] { return raw->committed_page_; });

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
    if (is_web_address(address) && !content_filter_ready()) {
        held_navigation_ = address;
        if (content_filter_)
            content_filter_->start();
        return;
    }
    webkit_web_view_load_uri(web_view_, address.href().c_str());
}

bool Window::content_filter_ready() const { return content_filter_ && content_filter_->ready(); }

void Window::set_save_location_chooser(std::shared_ptr<SaveLocationChooser> chooser)
{
    downloads_->set_chooser(std::move(chooser));
}

GtkWidget* Window::page_area() const { return spinner_->page_area(); }

// "window.spinner" with a placement draws the page's spinner over it; with
// anything else (null) it takes it away. Answers whether it is drawn.
nlohmann::json Window::window_command(const std::string& command, const nlohmann::json& args)
{
    if (command != "window.spinner")
        throw std::runtime_error("unknown window command");
    if (auto request = parse_spinner_request(args)) {
        spinner_->show(*request);
        return true;
    }
    spinner_->hide();
    return false;
}

GtkWidget* Window::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) noexcept
{
    auto* self = static_cast<Window*>(data);
    guard_callback("new window", [&] {
        if (auto address = request_address(action))
            self->policy().new_window_refused(*address, navigation_source(action));
    });
    // No second window, ever.
    return nullptr;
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
    // Whatever went wrong in the policy, the navigation does not happen.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean Window::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    Window* self = this;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = navigation_action(decision);
        auto address = request_address(action);
        bool allowed = address && self->policy().allow_navigation(*address, navigation_source(action));
        // No web page before the request filter is in place: it is held
        // and loaded once the filter is.
        if (allowed && is_web_address(*address) && !content_filter_ready()) {
            navigate(*address);
            allowed = false;
        }
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        // No second window is ever opened; the policy decides what else happens.
        WebKitNavigationAction* action = navigation_action(decision);
        if (auto address = request_address(action))
            self->policy().new_window_refused(*address, navigation_source(action));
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
    if (event == WEBKIT_LOAD_REDIRECTED)
        return;
    guard_callback("page load", [&] {
        auto address = current_address(web_view);
        if (event == WEBKIT_LOAD_STARTED)
            self->load_committed_ = false;
        if (event == WEBKIT_LOAD_FINISHED) {
            // A load that never committed (cancelled by the next navigation)
            // loaded nothing; the view's address already names the next page.
            if (!self->load_committed_)
                return;
            address = self->committed_page_;
        }
        // The first page has committed: the request filter may take the
        // processor now, while the page loads its parts from the program.
        if (event == WEBKIT_LOAD_COMMITTED && self->content_filter_)
            self->content_filter_->start();
        if (event == WEBKIT_LOAD_COMMITTED) {
            // What the window drew for the old page goes with it.
            self->spinner_->hide();
            self->committed_page_ = address;
            self->load_committed_ = true;
            self->request_watch_->new_page();
        }
        if (!address)
            return;
        PageLoadEvent page_event = event == WEBKIT_LOAD_STARTED ? PageLoadEvent::Started
            : event == WEBKIT_LOAD_COMMITTED                    ? PageLoadEvent::Committed
                                                                : PageLoadEvent::Finished;
        self->policy().page_load(*self, *address, page_event);
    });
}

} // namespace platform
