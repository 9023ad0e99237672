#pragma once

// What the program does with the main window's events: the log lines of its
// pages, the error card for a workbench that cannot be reached, bringing a
// dead page back, and the window state kept between runs.

#include "window/app/application.h"
#include "window/window_events.h"
#include "shell/shell.h"
#include "shell/window_state_saver.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kestrum_desktop {

class MainWindowEvents final : public window::WindowEvents {
public:
    // The window's state is saved into `state_file` when there is one;
    // `state_note` (why the saved state was not used) waits for the log.
    MainWindowEvents(window::AppHandle app, std::optional<std::filesystem::path> state_file, std::string state_note);

    void page_load(window::Window& window, const url::Url& address, window::PageLoadEvent event) override;
    void page_process_ended(window::Window& window, window::PageProcessEnd end) override;
    bool load_failed(window::Window& window, const url::Url& address, const std::string& reason) override;
    void bad_page_answer(window::Window& window, const url::Url& address, const window::BadPageAnswer& answer) override;
    void page_still_arriving(window::Window& window, const url::Url& address) override;
    void request_filter_failed(window::Window& window, const std::string& reason) override;
    void state_changed(const window::WindowState& state) override;

private:
    window::AppHandle app_;
    std::shared_ptr<Shell> shell_;
    std::string asset_scheme_;
    // The committed page is the program's own (the splash).
    bool own_page_ = true;
    // Goes with the events, which go with the window's settings: the
    // window's last state, reported as it closes, is written first.
    std::unique_ptr<WindowStateSaver> saver_;
};

// The address the running workbench server announced, if one runs.
std::optional<url::Url> running_workbench(Shell& shell);

} // namespace kestrum_desktop
