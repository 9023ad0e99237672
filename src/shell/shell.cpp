/*
 * Takes the log's path from the launch record under that slot's lock, so no record means no path,
 * and bundles what a start-up run works on.
 */
#include "shell/shell.h"

#include "shell/identity.h"

namespace kestrum_desktop {

std::optional<std::filesystem::path> Shell::log_path()
{
    auto cached = launch.lock();
    if (!cached->has_value())
        return std::nullopt;
    return (*cached)->log_path;
}

StartupSlots Shell::startup_slots()
{
    return { launch, engine_process, starting_server, identity::version };
}

} // namespace kestrum_desktop
