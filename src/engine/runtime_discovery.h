#pragma once

// Finding the engine: the built-in runtime shipped with the application, or
// else an installed `kestrum` command.

#include "engine/engine_launch.h"
#include "platform/path_service.h"

#include <filesystem>
#include <string>
#include <variant>

namespace kestrum_desktop {

struct DiscoveryFailure {
    std::string message; // the exact text for the error card
};

using LaunchDiscovery = std::variant<EngineLaunch, DiscoveryFailure>;

// Reads the environment (KESTRUM_RUNTIME, PATH, HOME) and the file system and
// starts nothing. `log_path` is stored in the record as it is.
LaunchDiscovery discover_launch(const std::filesystem::path& log_path, const platform::PathService& paths);

} // namespace kestrum_desktop
