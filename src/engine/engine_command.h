#pragma once

// Engine child-process commands built from the launch record.

#include "engine/engine_launch.h"
#include "platform/process.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum_desktop {

// Variables that would make the engine's interpreters load code from
// elsewhere; removed from every engine command built here.
inline constexpr std::array<std::string_view, 7> scrubbed_engine_variables = {
    "PYTHONHOME", "PYTHONPATH", "PYTHONSTARTUP", "PYTHONEXECUTABLE", "NODE_OPTIONS", "NODE_PATH", "VIRTUAL_ENV",
};

// `program`, the `args` prefix, then `own_args`; the shell's environment
// without the scrubbed variables, then every `env` pair in order. The
// standard streams are left for the caller to set.
platform::Command build_engine_command(const EngineLaunch& launch, const std::vector<std::string>& own_args);

// The one-time warm-up: `program` -c "<imports>", with the `env` pairs set in
// order and nothing removed. The standard streams are left for the caller.
platform::Command build_warm_up_command(const EngineLaunch& launch);

} // namespace kestrum_desktop
