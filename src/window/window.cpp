#include "window/window.h"

#include "window/app/app_core.h"
#include "window/window_insides.h"

#include "platform/callback_guard.h"
#include "url/data_address.h"
#include "platform/diagnostics.h"
#include "window/chrome/context_menu_filter.h"
#include "window/page/page_failures.h"
#include "window/chrome/window_actions.h"
#include "window/window_background.h"
#include "window/window_icon.h"
#include "window/chrome/window_occlusion.h"

#include <stdexcept>
#include <string_view>

namespace window {

namespace {

std::optional<url::Url> current_address(WebKitWebView* web_view)
{
    const char* uri = webkit_web_view_get_uri(web_view);
    return uri ? url::parse(uri) : std::nullopt;
}

// WebKit's text of the address; it makes the text anew on every call, which
// for a data address of tens of megabytes takes a while: asked for once.
// Valid while the action lives.
std::string_view request_text(WebKitNavigationAction* action)
{
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? std::string_view(uri) : std::string_view();
}

std::optional<url::Url> request_address(WebKitNavigationAction* action)
{
    std::string_view text = request_text(action);
    return text.empty() ? std::nullopt : url::parse(text);
}

WebKitNavigationAction* navigation_action(WebKitPolicyDecision* decision)
{
    return webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

// Only what WebKit marks as the user's counts, and never a redirect,
// whatever started it; it carries the number of the user's latest
// activation (0, none, before the first), which the page answered: WebKit
// answers an activation before the next one reaches it. WebKitGTK 4.1
// does not say which frame a navigation is for; it is taken as the main
// frame's.
kestrum_desktop::NavigationSource navigation_source(Window& window, WebKitNavigationAction* action)
{
    bool by_user = action && webkit_navigation_action_is_user_gesture(action) && !webkit_navigation_action_is_redirect(action);
    bool history = action && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    return kestrum_desktop::NavigationSource { .user_gesture = by_user,
        .main_frame = true,
        .history = history,
        .gesture = by_user ? insides(window).activations->latest() : 0 };
}

bool is_web_address(const url::Url& address)
{
    return address.scheme == "http" || address.scheme == "https";
}

// The menu keeps the items the settings list.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) noexcept
{
    const auto& kept = *static_cast<const ContextMenuActions*>(data);
    bool filtered = platform::guard_callback("context menu", [&] {
        keep_menu_items(menu, kept);
        return true;
    }, false);
    // A menu that could not be filtered is not shown.
    return filtered ? FALSE : TRUE;
}

// A page asked for a new window: none is ever opened; the guard decides
// what else happens.
void refuse_new_window(Window& window, WebKitNavigationAction* action)
{
    if (auto address = request_address(action))
        insides(window).guard->new_window(*address, navigation_source(window, action));
}

// window.open('') and about:blank: the page sends the pop-up somewhere
// later; a hidden view waits for that address (blank_popups.h).
bool starts_blank(WebKitNavigationAction* action)
{
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !*uri)
        return true;
    auto address = url::parse(uri);
    return address && address->scheme == "about" && address->path == "blank";
}

GtkWidget* new_window(Window& window, WebKitNavigationAction* action)
{
    if (!starts_blank(action)) {
        refuse_new_window(window, action);
        return nullptr;
    }
    auto& parts = insides(window);
    WebKitWebView* view = parts.popups->open(navigation_source(window, action), parts.content_filter_ready());
    return view ? GTK_WIDGET(view) : nullptr;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) noexcept
{
    return platform::guard_callback("new window", [&] { return new_window(*static_cast<Window*>(data), action); },
        static_cast<GtkWidget*>(nullptr));
}

// A clicked download link is a download or nothing, never a page: WebKit
// downloads what the navigation was to fetch, apart from the page's loads
// (a later navigation does not cancel it), while the address is still good
// (a page revokes its blob's address right after the click). A data link
// comes as a blob of its bytes (download_link_watch.h); one whose bytes the
// page could not read comes as its data address, which is never parsed
// here: its text is copied once, for the worker that decodes it. False when
// `text` is no download link's.
bool decide_download_link(Window& window, WebKitPolicyDecision* decision, WebKitNavigationAction* action, std::string_view text)
{
    auto& parts = insides(window);
    auto link = parts.download_links->take(text);
    if (!link)
        return false;
    kestrum_desktop::NavigationSource source = navigation_source(window, action);
    auto download = [&](std::optional<std::size_t> data_size) {
        parts.downloads->expect_link(std::string(text), std::move(link->name), source.gesture, data_size);
        webkit_policy_decision_download(decision);
        return true;
    };
    // WebKit drops a navigation it has not yet started for the frame's next
    // one: of the links a click's handler clicks, the last is the one WebKit
    // can still download. While the download the activation was granted has
    // not started, a later link of the same activation takes its place (the
    // address rules still hold); the first to start is its one download.
    bool taking_over = source.user_gesture && parts.downloads->awaiting_link(source.gesture);
    auto allowed = [&](const kestrum_desktop::DownloadLinkAddress& address) {
        if (!taking_over)
            return parts.guard->download_link(address, parts.committed_page, source);
        const auto* made = std::get_if<kestrum_desktop::DataLinkBlob>(&address);
        return parts.guard->download(made ? made->blob : std::get<url::Url>(address), parts.committed_page);
    };
    if (link->data) {
        auto blob = url::parse(text);
        if (blob && allowed(kestrum_desktop::DataLinkBlob { *blob, link->data->media_type, link->data->size }))
            return download(link->data->size);
    } else if (auto data = url::split_data_address(text)) {
        if (parts.guard->download_link(*data, parts.committed_page, source))
            parts.downloads->download_data(std::string(text), link->name);
    } else if (auto address = url::parse(text); address && allowed(*address)) {
        return download(std::nullopt);
    }
    webkit_policy_decision_ignore(decision);
    return true;
}

gboolean decide_policy(Window& window, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = navigation_action(decision);
        std::string_view text = request_text(action);
        if (decide_download_link(window, decision, action, text))
            return TRUE;
        auto address = url::parse(text);
        bool allowed = address && insides(window).guard->navigation(*address, navigation_source(window, action));
        // No web page before the request filter is in place: it is held
        // and loaded once the filter is.
        if (allowed && is_web_address(*address) && !insides(window).content_filter_ready()) {
            window.navigate(*address);
            allowed = false;
        }
        if (allowed && address->scheme == "blob")
            insides(window).downloads->note_blob_navigation(std::string(text), navigation_source(window, action));
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        refuse_new_window(window, navigation_action(decision));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) noexcept
{
    auto& window = *static_cast<Window*>(data);
    auto handled = platform::guard_callback(
        "navigation policy", [&] { return std::optional<gboolean>(decide_policy(window, decision, type)); },
        std::optional<gboolean>());
    if (handled)
        return *handled;
    // Whatever went wrong in deciding, the navigation does not happen.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A page is on screen: what the window drew for the one before goes, and a
// web page held until then goes out.
void page_shown(Window& window)
{
    auto& parts = insides(window);
    if (std::exchange(parts.spinner_of_left_page, false))
        parts.spinner->hide();
    parts.left_clock->page_shown();
    parts.page_shown = true;
    window.release_held_navigation();
}

// A page taken off the screen (the window covered or minimised before its
// first page showed) has nothing to keep there: a web page held for it goes
// out rather than waiting for someone to look.
void on_page_area_unmapped(GtkWidget*, gpointer data) noexcept
{
    auto& window = *static_cast<Window*>(data);
    platform::guard_callback("page hidden", [&] {
        if (!insides(window).page_shown)
            page_shown(window);
    });
}

void load_changed(Window& window, WebKitLoadEvent event)
{
    auto& parts = insides(window);
    auto address = current_address(parts.web_view);
    if (event == WEBKIT_LOAD_STARTED) {
        parts.load_committed = false;
        parts.load_failed = false;
        parts.popups->page_left();
        parts.answers->started();
        parts.paints->started();
    }
    if (event == WEBKIT_LOAD_FINISHED) {
        // A load that never committed (cancelled by the next navigation)
        // loaded nothing; the view's address already names the next page.
        // One that failed or was stopped half-way has its reason said.
        if (!parts.load_committed || parts.load_failed)
            return;
        address = parts.committed_page;
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The first page has committed: the request filter may take the
        // processor now, while the page loads its parts from the program.
        if (parts.content_filter)
            parts.content_filter->start();
        // What the window drew for the old page goes with it, once the new
        // one shows in its place.
        parts.spinner_of_left_page = true;
        auto splash = url::parse(parts.settings.first_page);
        parts.left_clock->committed(address && splash && address->href() == splash->href());
        parts.paints->committed();
        parts.committed_page = address;
        parts.load_committed = true;
        parts.request_watch->new_page();
    }
    if (!address)
        return;
    if (event == WEBKIT_LOAD_COMMITTED) {
        parts.log->new_page(*address);
        parts.guard->new_page();
        parts.answers->committed(*address);
    }
    else if (event == WEBKIT_LOAD_FINISHED)
        parts.answers->finished(*address);
    PageLoadEvent page_event = event == WEBKIT_LOAD_STARTED ? PageLoadEvent::Started
        : event == WEBKIT_LOAD_COMMITTED                    ? PageLoadEvent::Committed
                                                            : PageLoadEvent::Finished;
    parts.events().page_load(window, *address, page_event);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept
{
    if (event == WEBKIT_LOAD_REDIRECTED) {
        platform::guard_callback("page load", [&] {
            if (auto address = current_address(view))
                insides(*static_cast<Window*>(data)).answers->redirected(*address);
        });
        return;
    }
    platform::guard_callback("page load", [&] { load_changed(*static_cast<Window*>(data), event); });
}

// The page's web process ended: the program may bring the page back.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) noexcept
{
    auto& window = *static_cast<Window*>(data);
    platform::guard_callback("page process ended", [&] {
        // The page that placed the spinner is gone, and with it what there
        // was to see.
        insides(window).spinner->hide();
        insides(window).answers->stopped();
        page_shown(window);
        insides(window).events().page_process_ended(window, page_process_end(reason));
    });
}

// A failed load: the program may show its own explanation instead of
// WebKit's built-in error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) noexcept
{
    auto& window = *static_cast<Window*>(data);
    return platform::guard_callback("page load failed", [&]() -> gboolean {
        insides(window).load_failed = true;
        insides(window).answers->failed(!error || !is_load_failure(error));
        if (!error || !uri || !is_load_failure(error))
            return FALSE;
        auto address = url::parse(uri);
        if (!address)
            return FALSE;
        return insides(window).events().load_failed(window, *address, error->message ? error->message : "") ? TRUE : FALSE;
    }, gboolean(FALSE));
}

// "window.spinner" with a placement draws the page's spinner over it; with
// anything else (null) it takes it away. Answers whether it is drawn.
nlohmann::json window_command(WindowInsides& parts, const std::string& command, const nlohmann::json& args)
{
    if (command != "window.spinner")
        throw std::runtime_error("unknown window command");
    if (auto request = parse_spinner_request(args)) {
        parts.spinner_of_left_page = false;
        parts.spinner->show(*request);
        return true;
    }
    parts.spinner->hide();
    return false;
}

// A destroyed window leaves the application; the loop ends with the last one.
void on_window_destroyed(GtkWidget* widget, gpointer data) noexcept
{
    auto& windows = static_cast<AppCore*>(data)->windows;
    platform::guard_callback("window closed", [&] {
        std::unique_ptr<Window> closing;
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (GTK_WIDGET(insides(*it->second).gtk_window) == widget) {
                closing = std::move(it->second);
                windows.erase(it);
                break;
            }
        }
        // Its connections go with it, this one included; the web view is
        // still alive here, as GTK destroys children after this handler.
        WebKitWebView* view = closing ? insides(*closing).web_view : nullptr;
        closing.reset();
        // A busy page would keep its process running for many seconds
        // after the view has gone; nothing of the window outlives it.
        if (view)
            webkit_web_view_terminate_web_process(view);
    });
    if (windows.empty() && gtk_main_level() > 0)
        gtk_main_quit();
}

} // namespace

class WindowFactory {
public:
    static std::variant<std::unique_ptr<Window>, std::string> build(AppCore& core, WindowSettings settings)
    {
        if (!settings.events)
            return std::string("the window has no events");
        if (!settings.log)
            return std::string("the window has no log");
        std::unique_ptr<Window> window(new Window(std::move(settings)));
        Window* raw = window.get();
        auto& parts = *window->insides_;
        const auto& s = parts.settings;
        parts.log = std::make_unique<WindowLog>(s.log);
        parts.guard = std::make_unique<WindowGuard>(core.context.config.asset_scheme, s.running_workbench, *parts.log,
            [raw](const std::string& text) { raw->tell(text); });

        auto content_manager = platform::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        auto web_settings = platform::GObjectPtr<WebKitSettings>::adopt(webkit_settings_new_with_settings(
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

        auto window_commands = [&parts](const std::string& command, const nlohmann::json& args) {
            return window_command(parts, command, args);
        };
        for (auto& connection : attach_command_bridge(core, web_view, content_manager.get(), window_commands))
            parts.connections.push_back(std::move(connection));
        parts.connections.push_back(platform::connect(web_view, "decide-policy", &on_decide_policy, raw));
        parts.connections.push_back(platform::connect(web_view, "load-changed", &on_load_changed, raw));
        parts.connections.push_back(platform::connect(web_view, "web-process-terminated", &on_web_process_terminated, raw));
        parts.connections.push_back(platform::connect(web_view, "load-failed", &on_load_failed, raw));
        parts.connections.push_back(platform::connect(web_view, "create", &on_create, raw));
        parts.connections.push_back(
            platform::connect(web_view, "context-menu", &on_context_menu, std::make_unique<ContextMenuActions>(s.context_menu)));

        parts.request_watch
            = std::make_unique<BlockedRequestWatch>(content_manager.get(), core.context.config.asset_scheme, *parts.log);
        parts.download_links = std::make_unique<DownloadLinkWatch>(content_manager.get());
        parts.activations = std::make_unique<ActivationWatch>(content_manager.get());
        parts.paints = std::make_unique<PagePaintWatch>(web_view, [raw] { page_shown(*raw); });
        parts.answers = std::make_unique<PageAnswerWatch>(web_view,
            [raw](const url::Url& address, const BadPageAnswer& answer) {
                insides(*raw).events().bad_page_answer(*raw, address, answer);
            },
            [raw](const url::Url& address) {
                auto& still = insides(*raw);
                still.left_clock->say(still.settings.texts.page_still_arriving);
                still.events().page_still_arriving(*raw, address);
            });
        parts.history_keys = std::make_unique<HistoryKeyWatch>(
            content_manager.get(), [raw](HistoryStep step) { (step == HistoryStep::back ? go_back : go_forward)(*raw); });
        // Web pages wait for the request filter; the first page is the
        // program's own and needs none.
        parts.content_filter = std::make_unique<ContentFilterGate>(content_manager.get(), s.request_filter_rules,
            s.content_filter_dir, s.temporary_prefix, [raw](std::optional<std::string> error) {
                auto& waiting = insides(*raw);
                if (error) {
                    // A held page would wait for good: it goes, and the
                    // program shows why instead.
                    waiting.held_navigation.reset();
                    waiting.log->line(*error);
                    waiting.events().request_filter_failed(*raw, *error);
                    return;
                }
                raw->release_held_navigation();
            });

        auto* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(gtk_window, s.title.c_str());
        gtk_window_set_default_size(gtk_window, s.width, s.height);
        // The web view's request is the window's minimum inner size.
        gtk_widget_set_size_request(GTK_WIDGET(web_view), s.min_width, s.min_height);
        if (auto icon = load_window_icon(core.context.config))
            gtk_window_set_icon(gtk_window, icon.get());

        parts.gtk_window = gtk_window;
        parts.web_view = web_view;
        parts.spinner = std::make_unique<PageSpinner>(web_view);
        parts.left_clock = std::make_unique<LeftPageClock>(web_view, GTK_OVERLAY(parts.page_area()), s.first_page);
        add_conventions(*raw);
        if (has_background)
            parts.connections.push_back(paint_background_early(gtk_window, background));
        parts.connections.push_back(platform::connect(GTK_WIDGET(gtk_window), "destroy", &on_window_destroyed, &core));
        for (auto& connection : pause_drawing_while_hidden(gtk_window, parts.page_area()))
            parts.connections.push_back(std::move(connection));
        parts.connections.push_back(platform::connect(parts.page_area(), "unmap", &on_page_area_unmapped, raw));
        parts.download_notice = std::make_unique<DownloadNotice>(GTK_OVERLAY(parts.page_area()), s.texts, s.download_notice_for);
        parts.downloads = std::make_unique<WindowDownloads>(core.web_context.get(), web_view, gtk_window, s, *parts.guard, *parts.log,
            [&parts] { return parts.committed_page; }, *parts.download_notice, [raw] { request_close(*raw); },
            // Weakly: the application holds the window.
            [core = core.self](std::function<void()> work) {
                if (auto alive = core.lock())
                    AppHandle(std::move(alive)).post_to_ui(std::move(work));
            });
        parts.popups = std::make_unique<BlankPopUps>(web_view, *parts.log,
            [&parts](const url::Url& address, kestrum_desktop::NavigationSource source) { parts.guard->new_window(address, source); },
            [&parts] { parts.guard->pop_up_dropped(); });

        webkit_web_view_load_uri(web_view, s.first_page.c_str());
        gtk_widget_show_all(GTK_WIDGET(gtk_window));
        return window;
    }

private:
    // The find bar above the page, closing, the remembered size and zoom,
    // the keys and permissions.
    static void add_conventions(Window& window)
    {
        auto& parts = *window.insides_;
        const auto& s = parts.settings;
        parts.find_bar = std::make_unique<FindBar>(parts.web_view, s.texts);
        parts.page_dialogs = std::make_unique<PageDialogs>(
            parts.gtk_window, parts.web_view, s.title, s.texts, [raw = &window] { request_close(*raw); });
        parts.close_guard = std::make_unique<CloseGuard>(
            parts.gtk_window, parts.web_view, s.texts, s.close_unanswered_after, *parts.page_dialogs);
        parts.geometry = std::make_unique<GeometryKeeper>(parts.gtk_window, parts.web_view, s);
        auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        parts.find_bar->place_in(GTK_BOX(content));
        gtk_box_pack_start(GTK_BOX(content), parts.page_area(), TRUE, TRUE, 0);
        parts.keys = std::make_unique<WindowKeys>(window, parts.gtk_window, parts.web_view);
        parts.permissions = std::make_unique<WindowPermissions>(
            parts.web_view, *parts.guard, *parts.activations, GTK_OVERLAY(parts.page_area()), s.texts);
        gtk_container_add(GTK_CONTAINER(parts.gtk_window), content);
    }
};

std::variant<std::unique_ptr<Window>, std::string> build_window(AppCore& core, WindowSettings settings)
{
    return WindowFactory::build(core, std::move(settings));
}

WindowInsides& insides(Window& window) { return *window.insides_; }

Window::Window(WindowSettings settings) : insides_(std::make_unique<WindowInsides>(std::move(settings))) {}

Window::~Window() = default;

void Window::navigate(const url::Url& address)
{
    auto& parts = *insides_;
    if (is_web_address(address) && !parts.may_load_web_pages()) {
        if (auto failure = parts.content_filter ? parts.content_filter->failure() : std::nullopt) {
            // Nothing would ever let it through: no holding.
            parts.held_navigation.reset();
            parts.events().request_filter_failed(*this, *failure);
            return;
        }
        parts.held_navigation = address;
        if (parts.content_filter && !parts.content_filter_ready())
            parts.content_filter->start();
        return;
    }
    // A later page replaces one still held for the filter.
    parts.held_navigation.reset();
    parts.page_dialogs->page_leaving();
    parts.answers->expect(address, parts.settings.page_answer_wait, parts.settings.page_still_arriving_after);
    webkit_web_view_load_uri(parts.web_view, address.href().c_str());
}

void Window::drop_held_navigation() { insides_->held_navigation.reset(); }

void Window::release_held_navigation()
{
    auto& parts = *insides_;
    if (parts.held_navigation && parts.may_load_web_pages())
        navigate(*std::exchange(parts.held_navigation, std::nullopt));
}

void Window::retry_request_filter()
{
    if (insides_->content_filter)
        insides_->content_filter->retry();
}

void Window::reload()
{
    auto& parts = *insides_;
    if (!webkit_web_view_get_uri(parts.web_view)) {
        webkit_web_view_load_uri(parts.web_view, parts.settings.first_page.c_str());
        return;
    }
    if (auto address = current_address(parts.web_view))
        parts.answers->expect(*address, parts.settings.page_answer_wait, parts.settings.page_still_arriving_after);
    parts.page_dialogs->page_leaving();
    webkit_web_view_reload(parts.web_view);
}

void Window::tell(const std::string& text) { insides_->download_notice->tell(text); }

// The program's own scripts run in a world of their own: a page cannot
// wrap what they call nor trap what they read, and WebKit's gesture for
// them (it runs every such script as the user's) reaches no page script.
void Window::evaluate_script(const std::string& script)
{
    webkit_web_view_evaluate_javascript(
        insides_->web_view, script.c_str(), -1, own_script_world, nullptr, nullptr, nullptr, nullptr);
}

void Window::evaluate_script(const std::string& script, ScriptResultHandler on_result)
{
    webkit_web_view_evaluate_javascript(
        insides_->web_view, script.c_str(), -1, own_script_world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptResultHandler> handler(static_cast<ScriptResultHandler*>(data));
            platform::guard_callback("script result", [&] {
                platform::ErrorHolder error;
                auto value = platform::GObjectPtr<JSCValue>::adopt(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
                std::string json;
                if (error) {
                    if (!error.cancelled())
                        platform::report_diagnostic("script failed: " + error.message());
                } else if (value) {
                    platform::GCharHolder text(jsc_value_to_json(value.get(), 0));
                    if (text)
                        json = text.get();
                }
                (*handler)(std::move(json));
            });
        },
        new ScriptResultHandler(std::move(on_result)));
}

} // namespace window
