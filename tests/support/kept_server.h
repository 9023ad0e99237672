#pragma once

// The workbench server a start-up keeps in its slot: put a stand-in there
// the way a successful start-up does, and ask which one is kept.
// Header-only: for tests that link the engine layer.

#include "engine/startup_sequence.h"
#include "platform/process.h"
#include "support/proc_reading.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace test_support {

// Starts `script` under /bin/sh with a held input pipe, keeps it in `slot`
// under `serial`, and gives its pid (-1 when it could not start).
inline pid_t keep_server(kestrum_desktop::ServerSlot& slot, const std::string& script, std::uint64_t serial = 0)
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
    const pid_t pid = server.child.pid();
    slot.replace(std::move(server));
    return pid;
}

// The pid of the server kept in `slot`, if there is one.
inline std::optional<pid_t> kept_server(kestrum_desktop::ServerSlot& slot)
{
    auto kept = slot.lock();
    if (!kept->has_value())
        return std::nullopt;
    return (*kept)->child.pid();
}

// The engine of the server kept in `slot`: a server started as a tree is
// kept as its keeper, whose first child is the engine itself.
inline std::optional<pid_t> kept_engine(kestrum_desktop::ServerSlot& slot)
{
    auto keeper = kept_server(slot);
    if (!keeper)
        return std::nullopt;
    auto children = children_of(*keeper);
    if (children.empty())
        return std::nullopt;
    return children.front().pid;
}

} // namespace test_support
