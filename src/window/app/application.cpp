#include "window/app/application.h"

#include "window/app/app_core.h"

#include "log/log_writer.h"
#include "platform/callback_guard.h"
#include "platform/diagnostics.h"
#include "platform/fatal_end.h"
#include "window/app/renderer_choice.h"
#include "window/window_insides.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>
#include <cstdlib>
#include <unistd.h>

namespace window {

namespace {

    // The website data of the configured folders, or kept in memory only;
    // none for WebKit's defaults.
    platform::GObjectPtr<WebKitWebsiteDataManager> new_website_data(const AppConfig& config)
    {
        if (!config.web_storage)
            return {};
        const auto& storage = *config.web_storage;
        if (!storage.data_dir)
            return platform::GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
        return platform::GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new("base-data-directory",
            storage.data_dir->c_str(), "base-cache-directory",
            storage.cache_dir ? storage.cache_dir->c_str() : nullptr, nullptr));
    }

    // The web context, on the configured folders and with the configured
    // memory limit for its page processes: ended at the limit (kill
    // threshold 1), after collecting harder from half and three quarters of
    // it, checked every 5 s. Each check reads the page process's whole
    // /proc/self/smaps line by line, a cost an idle splash's page process
    // feels when checks come often.
    platform::GObjectPtr<WebKitWebContext> new_web_context(const AppConfig& config)
    {
        auto data = new_website_data(config);
        // A property left out (no data manager, no memory settings) keeps WebKit's default.
        std::vector<const char*> names;
        std::vector<GValue> values;
        names.reserve(2);
        values.reserve(2); // GValues stay where they were set up
        auto add = [&](const char* name, GType type, gpointer value) {
            names.push_back(name);
            GValue& held = values.emplace_back();
            g_value_init(&held, type);
            if (type == WEBKIT_TYPE_MEMORY_PRESSURE_SETTINGS)
                g_value_set_boxed(&held, value);
            else
                g_value_set_object(&held, value);
        };
        if (data)
            add("website-data-manager", WEBKIT_TYPE_WEBSITE_DATA_MANAGER, data.get());
        WebKitMemoryPressureSettings* memory = nullptr;
        if (config.page_memory_limit_mib) {
            memory = webkit_memory_pressure_settings_new();
            webkit_memory_pressure_settings_set_memory_limit(memory, *config.page_memory_limit_mib);
            // Each threshold must stay below the next one up as it is set.
            webkit_memory_pressure_settings_set_strict_threshold(memory, 0.75);
            webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.5);
            webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
            webkit_memory_pressure_settings_set_poll_interval(memory, 5.0);
            add("memory-pressure-settings", WEBKIT_TYPE_MEMORY_PRESSURE_SETTINGS, memory);
        }
        auto context = platform::GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(g_object_new_with_properties(
            WEBKIT_TYPE_WEB_CONTEXT, static_cast<guint>(names.size()), names.data(), values.data())));
        for (auto& value : values)
            g_value_unset(&value);
        if (memory)
            webkit_memory_pressure_settings_free(memory);
        return context;
    }

} // namespace

const AppConfig& AppHandle::config() const { return core_->context.config; }

const platform::PathService& AppHandle::paths() const { return core_->paths; }

std::shared_ptr<void> AppHandle::find_state(std::type_index type) const
{
    auto it = core_->states.find(type);
    // Every state is managed before the loop starts; asking for another
    // is a fault of the program, not a state to hand out as null.
    if (it == core_->states.end()) {
        std::fputs("no managed state of the asked type\n", stderr);
        std::abort();
    }
    return it->second;
}

Window* AppHandle::window(const std::string& label) const
{
    auto it = core_->windows.find(label);
    return it == core_->windows.end() ? nullptr : it->second.get();
}

std::variant<Window*, std::string> AppHandle::create_window(WindowSettings settings) const
{
    std::string label = settings.label;
    if (core_->windows.contains(label))
        return "a window labelled '" + label + "' already exists";
    auto built = build_window(*core_, std::move(settings));
    if (auto* error = std::get_if<std::string>(&built))
        return *error;
    auto window = std::get<std::unique_ptr<Window>>(std::move(built));
    Window* raw = window.get();
    core_->windows.emplace(label, std::move(window));
    return raw;
}

std::string AppHandle::asset_url(const std::string& path) const
{
    return core_->context.config.asset_scheme + "://localhost/" + (path.starts_with('/') ? path.substr(1) : path);
}

ApplicationBuilder& ApplicationBuilder::invoke_handler(CommandHandler handler)
{
    command_handler_ = std::move(handler);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook)
{
    setup_ = std::move(hook);
    return *this;
}


void settle_toolkit_environment() { choose_renderer(); }

std::variant<Application, std::string> ApplicationBuilder::build(AppContext context)
{
    choose_renderer();
    // The program's class names its windows to the desktop: it matches the
    // desktop entry, so the running window gets the application's name and icon.
    static std::once_flag named;
    std::call_once(named, [&] {
        g_set_prgname(context.config.identifier.c_str());
        g_set_application_name(context.config.product_name.c_str());
    });

    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("Failed to initialize gtk backend!\n", stderr);
        std::exit(1);
    }
    // After GTK's start-up, which would otherwise capitalise the class.
    gdk_set_program_class(context.config.identifier.c_str());
    // After the display has been opened, which sets the toolkit's handler.
    platform::run_hook_before_lost_display_exit();

    auto core = std::make_shared<AppCore>(std::move(context));
    core->self = core;
    core->states = std::move(states_);
    core->command_handler = std::move(command_handler_);
    core->setup = std::move(setup_);

    const bool sandboxed = core->context.config.page_sandbox && core->context.config.page_sandbox();
    core->web_context = new_web_context(core->context.config);
    if (!core->web_context)
        return std::string("the web context could not be created");
    // Before any web view exists: WebKit starts no page process before that.
    webkit_web_context_set_sandbox_enabled(core->web_context.get(), sandboxed);
    register_asset_scheme(*core);
    if (core->context.config.proxy == NetworkProxy::None)
        webkit_website_data_manager_set_network_proxy_settings(
            webkit_web_context_get_website_data_manager(core->web_context.get()), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);

    return Application(std::move(core));
}

void Application::run(RunEventHandler handler)
{
    struct Start {
        std::shared_ptr<AppCore> core;
        RunEventHandler handler;
    };
    // Set-up runs once the loop is up and dispatching.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) noexcept -> gboolean {
            auto* start = static_cast<Start*>(data);
            AppHandle handle(start->core);
            std::optional<std::string> error;
            try {
                if (start->handler)
                    start->handler(handle, RunEvent::Ready);
                if (start->core->setup)
                    error = start->core->setup(handle);
            } catch (const std::exception& thrown) {
                error = thrown.what();
            } catch (...) {
                error = "unknown exception";
            }
            if (error) {
                // Through the log when it is open, which _exit would leave
                // unwritten: hence the wait.
                platform::report_diagnostic("Failed to setup app: " + *error);
                kestrum_desktop::flush_log_writes();
                std::fflush(nullptr);
                _exit(1);
            }
            return G_SOURCE_REMOVE;
        },
        new Start { core_, handler }, [](gpointer data) noexcept { delete static_cast<Start*>(data); });

    // A termination request closes the windows, as the user would.
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        g_unix_signal_add(signal, [](gpointer data) noexcept -> gboolean {
            auto* core = static_cast<AppCore*>(data);
            platform::guard_callback("termination request", [&] {
                std::vector<GtkWidget*> open;
                for (auto& [label, window] : core->windows)
                    open.push_back(GTK_WIDGET(insides(*window).gtk_window));
                for (auto* widget : open)
                    gtk_widget_destroy(widget);
                if (open.empty())
                    gtk_main_quit();
            });
            return G_SOURCE_CONTINUE;
        }, core_.get());
    }

    gtk_main();

    if (handler)
        platform::guard_callback("exit", [&] { handler(handle(), RunEvent::Exit); });
    // Worker threads may still hold the managed state; end here without
    // running destructors under them.
    std::fflush(nullptr);
    _exit(0);
}

} // namespace window
