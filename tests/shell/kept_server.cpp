/*
 * Spawns a script with piped stdin and hands the child, its input writer and the serial to the
 * shell's engine_process, giving tests a live process to stop or let go of.
 */
#include "kept_server.h"

#include <gtest/gtest.h>

#include <variant>

namespace shell_test {

pid_t keep_server(kestrum_desktop::Shell& shell, const std::string& script, std::uint64_t serial)
{
    platform::Command command;
    command.program = "/bin/sh";
    command.args = { "-c", script };
    command.stdin_ = platform::Stdio::piped();
    command.stdout_ = platform::Stdio::null();
    auto result = platform::spawn(command);
    if (!std::holds_alternative<platform::ChildProcess>(result)) {
        ADD_FAILURE() << std::get<platform::SpawnError>(result).message();
        return -1;
    }
    kestrum_desktop::EngineProcess server;
    server.child = std::move(std::get<platform::ChildProcess>(result));
    server.stdin_writer = server.child.take_stdin();
    server.serial = serial;
    // The pid has to be read before the child moves into the shell.
    pid_t pid = server.child.pid();
    shell.engine_process.replace(std::move(server));
    return pid;
}

} // namespace shell_test
