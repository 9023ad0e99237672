#include "engine/engine_command.h"

namespace kestrum_desktop {

platform::Command build_engine_command(const EngineLaunch& launch, const std::vector<std::string>& own_args)
{
    platform::Command command;
    command.program = launch.program.native();
    command.args = launch.args;
    command.args.insert(command.args.end(), own_args.begin(), own_args.end());
    command.env_remove.assign(scrubbed_engine_variables.begin(), scrubbed_engine_variables.end());
    command.env_set = launch.env;
    return command;
}

platform::Command build_warm_up_command(const EngineLaunch& launch)
{
    platform::Command command;
    command.program = launch.program.native();
    command.args = { "-c", "import kestrum_engine.cad, kestrum_engine.geometry, cadquery" };
    command.env_set = launch.env;
    return command;
}

} // namespace kestrum_desktop
