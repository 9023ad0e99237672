/*
 * Adapts an application handle to the StartupUi interface, so that the start-up sequence, running
 * on the runner's thread, can push splash states and send the main window to an address.
 */
#pragma once

#include "engine/startup_ui.h"
#include "window/app/application.h"

namespace kestrum_desktop {

// The start-up sequence's view of the main window.
class WindowStartupUi final : public StartupUi {
public:
    explicit WindowStartupUi(window::AppHandle app) : app_(std::move(app)) {}
    void push_splash_state(const std::string& kind, const std::string& text, const std::string& detail) override;
    void navigate(const url::Url& address, std::function<void()> once_shown) override;

private:
    window::AppHandle app_;
};

} // namespace kestrum_desktop
