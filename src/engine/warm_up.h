#pragma once

// The one-time warm-up of the built-in engine's CAD modules, once per
// application version.

#include "engine/engine_launch.h"
#include "platform/path_service.h"
#include "platform/process.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace kestrum_desktop {

// "engine-warm-<version>" in the application data directory.
std::filesystem::path warm_up_marker_path(const std::filesystem::path& app_data_dir, std::string_view version);

// The application data directory when a warm-up is due: the built-in runtime
// is used, the directory is known and no entry of any kind is at the marker
// path.
std::optional<std::filesystem::path> warm_up_due(
    const EngineLaunch& launch, const platform::PathService& paths, std::string_view version);

// With the built-in runtime, and no marker for this version, what starts
// the warm-up on a detached thread and returns at once; empty when no
// warm-up is due. When the thread cannot be started the warm-up is skipped;
// the next start-up tries again.
std::function<void()> warm_up_starter(const EngineLaunch& launch, const platform::PathService& paths, std::string_view version);

// The warm-up itself: runs `command` as a tree (process.h) with the null
// device as input and output and the log as error output, waits for it,
// logs "engine warm-up done|failed|stopped in <duration>" and, when done,
// leaves the marker at `marker_path`, creating its folder. Once
// stop_warm_ups() has been called it starts nothing.
void run_warm_up(platform::Command command, const std::filesystem::path& log_path,
    const std::filesystem::path& marker_path);

// At exit: kills the running warm-ups with everything they started (they
// then leave no marker, so the next start-up warms up again) and keeps any
// more from starting; waits up to `patience` for their lines.
void stop_warm_ups(std::chrono::milliseconds patience = std::chrono::seconds(2));

// Lets warm-ups start again after stop_warm_ups(); for tests, which stop
// more than once in one process.
void allow_warm_ups_again();
} // namespace kestrum_desktop
