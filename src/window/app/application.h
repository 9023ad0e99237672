#pragma once

// The window shell: builds the application, runs the GTK event loop, keeps
// managed state, windows and the command handler, and serves the embedded
// assets under the custom scheme.

#include "window/app/app_config.h"
#include "window/window.h"
#include "platform/path_service.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>

namespace window {

class AppCore;
class AppHandle;

enum class RunEvent { Ready, Exit };

// A page's call of invoke(command, args): the JSON result ("null" for none).
using CommandHandler = std::function<nlohmann::json(AppHandle, const std::string& command, const nlohmann::json& args)>;
// Runs once when the event loop is ready; an error text stops the program.
using SetupHook = std::function<std::optional<std::string>(AppHandle)>;
using RunEventHandler = std::function<void(AppHandle, RunEvent)>;

// A cheap, copyable handle to the running application; usable from any
// thread, except where a member says "UI thread".
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    // The state managed for T (never null: the program ends when there is none).
    template<typename T>
    std::shared_ptr<T> state() const
    {
        return std::static_pointer_cast<T>(find_state(typeid(T)));
    }

    const AppConfig& config() const;
    const platform::PathService& paths() const;

    // Hands `work` to the UI thread and returns at once.
    void post_to_ui(std::function<void()> work) const;

    // UI thread: the window with `label`, or null.
    Window* window(const std::string& label) const;
    // UI thread: builds and shows a window; an error text on failure.
    std::variant<Window*, std::string> create_window(WindowSettings settings) const;

    // The address of an asset, e.g. "app://localhost/index.html".
    std::string asset_url(const std::string& path) const;

private:
    std::shared_ptr<void> find_state(std::type_index type) const;
    std::shared_ptr<AppCore> core_;
};

class Application;

class ApplicationBuilder {
public:
    template<typename T>
    ApplicationBuilder& manage(std::shared_ptr<T> state)
    {
        states_.emplace(std::type_index(typeid(T)), std::move(state));
        return *this;
    }
    ApplicationBuilder& invoke_handler(CommandHandler handler);
    ApplicationBuilder& setup(SetupHook hook);

    // Initialises GTK and WebKit. Stops the program with "Failed to initialize
    // gtk backend!" when there is no usable display; other failures are
    // returned as text.
    std::variant<Application, std::string> build(AppContext context);

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    CommandHandler command_handler_;
    SetupHook setup_;
};

class Application {
public:
    AppHandle handle() const { return AppHandle(core_); }
    // Runs the event loop until the last window closes, then reports
    // RunEvent::Exit and ends the process.
    [[noreturn]] void run(RunEventHandler handler);

private:
    friend class ApplicationBuilder;
    explicit Application(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
    std::shared_ptr<AppCore> core_;
};

// Sets what the program sets in its own environment for WebKit (the
// renderer's switch). Call it before any thread starts: a thread that starts
// a program reads the environment, which setenv may move meanwhile.
// ApplicationBuilder::build does it too, for callers that start none.
void settle_toolkit_environment();

// Builds the context on a thread with an 8 MiB stack; stops the program with
// "unable to create thread with 8MiB stack" when the thread cannot start, or
// with status 101 when the configuration does not check out.
AppContext build_context_on_large_stack(AppConfig config);

} // namespace window
