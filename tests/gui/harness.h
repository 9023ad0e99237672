#pragma once

// Drives the real main window in this process: the real splash assets, the
// real command bridge and guard, on WebKitGTK under the test's display.
// Folders, environment, the stand-in desktop opener and waiting come from
// tests/support.

#include "window/app/application.h"
#include "platform/gtk/gobject_ptr.h"
#include "shell/shell.h"
#include "support/wait.h"

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrum_test {

using namespace std::chrono_literals;
using test_support::hang_limit;

// Runs the GLib main loop until `done` holds or `timeout` passes; gives the
// last answer of `done`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = hang_limit);
// Runs the main loop for `duration`.
void pump_for(std::chrono::milliseconds duration);

// Whether the page processes run in WebKit's sandbox where the machine
// allows it, as in the program, or never: for a test whose set-up lives in
// files the sandbox hides (a font configuration in a temporary folder).
enum class PageSandboxUse { AsTheProgram, Never };

class TestApp {
public:
    explicit TestApp(PageSandboxUse sandbox = PageSandboxUse::AsTheProgram);
    ~TestApp();

    window::AppHandle& app() { return app_; }
    kestrum_desktop::Shell& shell() { return *shell_; }

    // Opens the main window on the splash page and waits for its load;
    // `adjust`, when given, changes the main window's settings first.
    window::Window& open_main_window(const std::function<void(window::WindowSettings&)>& adjust = {});
    window::Window* main_window();
    // Waits for the next finished load of the main window.
    bool wait_for_load(std::chrono::milliseconds timeout = hang_limit);
    std::string current_uri();

    // Runs `script` in the main window's page and gives its JSON result.
    std::string eval(const std::string& script);
    // Adds a script that runs at document start on every page, before the page's own.
    void add_start_script(const std::string& source);
    void close_main_window();

private:
    window::AppHandle app_;
    std::shared_ptr<kestrum_desktop::Shell> shell_;
    int finished_loads_ = 0;
};

// JSON string literal for `text`.
std::string js_string(const std::string& text);

// A helper server started from `argv` that prints the port it listens on as
// its first line; stopped when dropped.
class PortServer {
public:
    explicit PortServer(const std::vector<std::string>& argv);
    ~PortServer();
    PortServer(const PortServer&) = delete;
    PortServer& operator=(const PortServer&) = delete;
    int port() const { return port_; }

private:
    platform::GObjectPtr<GSubprocess> process_;
    int port_ = 0;
};

// A static web server on 127.0.0.1 serving `root`, on a port the system picks.
class LocalWebServer : public PortServer {
public:
    explicit LocalWebServer(const std::filesystem::path& root);
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
};

} // namespace kestrum_test
