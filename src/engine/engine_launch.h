#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestrum_desktop {

// How to run the engine, and where the diagnostic log is. Computed once per
// process and copied whole for every start-up run.
struct EngineLaunch {
    std::filesystem::path program;
    std::vector<std::string> args;                            // prefix before each command's own arguments
    std::vector<std::pair<std::string, std::string>> env;     // set on every engine child, in order
    std::filesystem::path log_path;
    bool builtin = false;                                     // the built-in runtime is used
};

} // namespace kestrum_desktop
