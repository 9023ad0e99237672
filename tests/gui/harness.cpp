#include "harness.h"

#include "platform/gtk/window_insides.h"
#include "shell/app_config.h"
#include "shell/main_window.h"
#include "shell/splash_commands.h"

#include "support/wait.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>

namespace kestrum_test {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return test_support::poll_until(done, timeout, [] {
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

platform::AppHandle build_app(std::shared_ptr<kestrum_desktop::Shell> shell)
{
    platform::ApplicationBuilder builder;
    builder.manage(std::move(shell)).invoke_handler(kestrum_desktop::handle_command);
    auto built = builder.build(platform::AppContext { kestrum_desktop::app_config() });
    if (auto* error = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << *error;
        std::abort();
    }
    return std::get<platform::Application>(built).handle();
}

} // namespace

TestApp::TestApp()
    : app_(build_app(std::make_shared<kestrum_desktop::Shell>()))
    , shell_(app_.state<kestrum_desktop::Shell>())
{
}

TestApp::~TestApp()
{
    close_main_window();
}

platform::Window& TestApp::open_main_window()
{
    if (auto error = kestrum_desktop::open_main_window(app_))
        ADD_FAILURE() << *error;
    auto* window = main_window();
    auto count_finished = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            ++*static_cast<int*>(data);
    };
    g_signal_connect(platform::insides(*window).web_view, "load-changed", G_CALLBACK(count_finished), &finished_loads_);
    EXPECT_TRUE(wait_for_load());
    return *window;
}

platform::Window* TestApp::main_window() { return app_.window(kestrum_desktop::main_window_label); }

bool TestApp::wait_for_load(std::chrono::milliseconds timeout)
{
    int seen = finished_loads_;
    return pump_until([&] { return finished_loads_ > seen; }, timeout);
}

std::string TestApp::current_uri()
{
    auto* window = main_window();
    const char* uri = window ? webkit_web_view_get_uri(platform::insides(*window).web_view) : nullptr;
    return uri ? uri : "";
}

std::string TestApp::eval(const std::string& script)
{
    std::optional<std::string> result;
    main_window()->evaluate_script(script, [&](std::string json) { result = std::move(json); });
    EXPECT_TRUE(pump_until([&] { return result.has_value(); })) << "no answer to: " << script;
    return result.value_or("");
}

void TestApp::add_start_script(const std::string& source)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(platform::insides(*main_window()).web_view);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

void TestApp::close_main_window()
{
    if (auto* window = main_window()) {
        gtk_widget_destroy(GTK_WIDGET(platform::insides(*window).gtk_window));
        pump_for(50ms);
    }
}

std::string js_string(const std::string& text) { return nlohmann::json(text).dump(); }

PortServer::PortServer(const std::vector<std::string>& argv)
{
    std::vector<const char*> pointers;
    for (const auto& arg : argv)
        pointers.push_back(arg.c_str());
    pointers.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_newv(
        pointers.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDIN_PIPE), &error);
    if (!process_) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return;
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    port_ = line ? std::atoi(line) : 0;
    g_free(line);
    g_object_unref(lines);
    EXPECT_GT(port_, 0);
}

PortServer::~PortServer()
{
    if (process_) {
        g_subprocess_force_exit(process_);
        g_subprocess_wait(process_, nullptr, nullptr);
        g_object_unref(process_);
    }
}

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
