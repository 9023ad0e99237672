/*
 * Starts the shell's application inside the test process and steps the GLib main loop by hand, so
 * a test's own thread makes GTK and WebKit progress while it waits. TestApp opens the window and
 * counts its finished loads through a signal handler; page scripts are answered by a callback that
 * the same loop delivers. Nothing in the window advances between calls unless one of them pumps.
 * PortServer runs a child process beside this and learns its port from the first line it prints.
 */
#include "harness.h"

#include "platform/gtk/glib_holders.h"
#include "window/window_insides.h"
#include "shell/app_config.h"
#include "shell/main_window.h"
#include "shell/splash_commands.h"

#include "support/wait.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <optional>

namespace kestrum_test {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return test_support::poll_until(done, timeout, [] {
        // Must not block: with no event due, a blocking iteration would keep `done` and the
        // timeout from being looked at. The short sleep below avoids a busy loop.
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr))
            g_usleep(2000);
    });
}

void pump_for(std::chrono::milliseconds duration)
{
    pump_until([] { return false; }, duration);
}

namespace {

window::AppHandle build_app(std::shared_ptr<kestrum_desktop::Shell> shell, PageSandboxUse sandbox)
{
    window::ApplicationBuilder builder;
    builder.manage(std::move(shell)).invoke_handler(kestrum_desktop::handle_command);
    window::AppConfig config = kestrum_desktop::app_config();
    if (sandbox == PageSandboxUse::Never)
        config.page_sandbox = nullptr;
    auto built = builder.build(window::AppContext { std::move(config) });
    // The build gives either an error text or the application. Without an application there is no
    // handle to return, so the process ends here.
    if (auto* error = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << *error;
        std::abort();
    }
    return std::get<window::Application>(built).handle();
}

} // namespace

// `app_` is declared before `shell_` and so is built first; the shell is moved into the builder
// and then fetched back by its type.
TestApp::TestApp(PageSandboxUse sandbox)
    : app_(build_app(std::make_shared<kestrum_desktop::Shell>(), sandbox))
    , shell_(app_.state<kestrum_desktop::Shell>())
{
}

TestApp::~TestApp()
{
    close_main_window();
}

window::Window& TestApp::open_main_window(const std::function<void(window::WindowSettings&)>& adjust)
{
    auto settings = kestrum_desktop::main_window_settings(app_);
    if (adjust)
        adjust(settings);
    auto created = app_.create_window(std::move(settings));
    if (auto* error = std::get_if<std::string>(&created))
        ADD_FAILURE() << *error;
    auto* window = main_window();
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK needs.
    auto count_finished = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            ++*static_cast<int*>(data);
    };
    // The handler keeps the address of `finished_loads_`, so this object must outlive the window;
    // the destructor closes it first.
    g_signal_connect(window::insides(*window).web_view, "load-changed", G_CALLBACK(count_finished), &finished_loads_);
    EXPECT_TRUE(wait_for_load());
    return *window;
}

window::Window* TestApp::main_window() { return app_.window(kestrum_desktop::main_window_label); }

bool TestApp::wait_for_load(std::chrono::milliseconds timeout)
{
    // Only loads finishing after this point count: with one load seen, it waits for the count to
    // reach 2. Call it right after navigating, before anything else pumps the loop.
    int seen = finished_loads_;
    return pump_until([&] { return finished_loads_ > seen; }, timeout);
}

std::string TestApp::current_uri()
{
    auto* window = main_window();
    const char* uri = window ? webkit_web_view_get_uri(window::insides(*window).web_view) : nullptr;
    return uri ? uri : "";
}

std::string TestApp::eval(const std::string& script)
{
    // In the page's own world, as the page's own script: WebKit runs it as
    // the user's gesture, yet no activation of the user's comes with it.
    std::optional<std::string> result;
    struct Wait {
        std::optional<std::string>* result;
    };
    webkit_web_view_evaluate_javascript(window::insides(*main_window()).web_view, script.c_str(), -1, nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* answer, gpointer data) {
            std::unique_ptr<Wait> wait(static_cast<Wait*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), answer, &error);
            // Stays empty when the script throws, so the caller gets "" with no timeout. Otherwise
            // it is JSON: `1 + 1` gives 2, and a string keeps its quotes.
            std::string json;
            if (value) {
                platform::GCharHolder text(jsc_value_to_json(value, 0));
                json = text ? text.get() : "";
                g_object_unref(value);
            }
            if (error)
                g_error_free(error);
            *wait->result = std::move(json);
        },
        new Wait { &result });
    EXPECT_TRUE(pump_until([&] { return result.has_value(); })) << "no answer to: " << script;
    return result.value_or("");
}

void TestApp::add_start_script(const std::string& source)
{
    using UserScriptHolder = platform::RefHolder<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(window::insides(*main_window()).web_view);
    auto script = UserScriptHolder::adopt(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // The manager takes its own reference, so the holder may drop ours. The page already loaded is
    // not affected.
    webkit_user_content_manager_add_script(manager, script.get());
}

void TestApp::close_main_window()
{
    if (auto* window = main_window()) {
        // Destroying skips the delete-event, so no close handler can refuse. A second call finds
        // no window and does nothing.
        gtk_widget_destroy(GTK_WIDGET(window::insides(*window).gtk_window));
        pump_for(50ms);
    }
}

std::string js_string(const std::string& text) { return nlohmann::json(text).dump(); }

PortServer::PortServer(const std::vector<std::string>& argv)
{
    std::vector<const char*> pointers;
    for (const auto& arg : argv)
        pointers.push_back(arg.c_str());
    // The argument vector must end in null; its other pointers borrow from `argv`.
    pointers.push_back(nullptr);
    platform::ErrorHolder error;
    process_ = platform::GObjectPtr<GSubprocess>::adopt(g_subprocess_newv(
        pointers.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDIN_PIPE), error.out()));
    if (!process_) {
        ADD_FAILURE() << error.message();
        return;
    }
    auto lines = platform::GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
    // Blocks until the child prints a line or closes its output; the latter gives null, hence port
    // 0 and a failed expectation.
    platform::GCharHolder line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
    port_ = line ? std::atoi(line.get()) : 0;
    EXPECT_GT(port_, 0);
}

PortServer::~PortServer()
{
    // Stopped here; the reference goes with process_.
    if (process_) {
        g_subprocess_force_exit(process_.get());
        // Waits for the killed child to be gone before the destructor returns.
        g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
}

// Port 0 lets the system choose, and the number is printed once the socket listens, so a client
// can connect as soon as it is read. After `-c`, `root` arrives as sys.argv[1].
LocalWebServer::LocalWebServer(const std::filesystem::path& root)
    : PortServer({ "python3", "-u", "-c",
        "import http.server, functools, sys\n"
        "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
        "handler.func.log_message = lambda *a: None\n"
        "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
        "print(server.server_address[1], flush=True)\n"
        "server.serve_forever()\n",
        root.string() })
{
}

} // namespace kestrum_test
