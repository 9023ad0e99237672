#pragma once

// What the engine tests share beyond tests/support: the fake engine of
// fixtures/, fake built-in runtimes, a path service with a chosen executable
// and a recording StartupUi.

#include "engine/startup_ui.h"
#include "platform/path_service.h"

#include "support/env_guard.h"
#include "support/fake_runtime.h"
#include "support/files.h"
#include "support/log_messages.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine_test {

namespace fs = std::filesystem;
using namespace test_support;

// The fake engine script of fixtures/, copied to `destination` as an executable.
void install_fake_engine(const fs::path& destination);

// A built-in runtime at `runtime`: python/bin/python3 is the fake engine,
// node/node an empty executable, agents a folder.
void make_fake_runtime(const fs::path& runtime);

// The platform path service, pretending the executable lives at `executable`.
platform::PathService path_service_with_executable(const fs::path& executable);

// Records what the start-up sequence asks of the window.
class FakeUi : public kestrum_desktop::StartupUi {
public:
    struct Push {
        std::string kind, text, detail;
        bool operator==(const Push&) const = default;
    };
    void push_splash_state(const std::string& kind, const std::string& text, const std::string& detail) override;
    // Shows the page at once, unless `hold_shown`: then what waits for it
    // is kept in `waiting_for_shown`.
    void navigate(const url::Url& address, std::function<void()> once_shown) override;

    std::vector<Push> pushes;
    std::vector<std::string> navigations; // serialised addresses
    bool hold_shown = false;
    std::function<void()> waiting_for_shown;
};

} // namespace engine_test
