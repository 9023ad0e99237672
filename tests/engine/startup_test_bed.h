#pragma once

// A start-up sequence on a fake engine: an isolated home (so the log and the
// warm-up marker land in its data folder), a state folder in which the fake
// engine reports what happens to it, and the engine either as a `kestrum`
// command on the search path or as a built-in runtime chosen by
// KESTRUM_RUNTIME.

#include "engine/startup_sequence.h"
#include "engine_test_support.h"
#include "shell/identity.h"

#include "support/event_file.h"
#include "support/isolated_home.h"
#include "support/kept_server.h"

#include <gtest/gtest.h>

#include <sys/types.h>

namespace engine_test {

// The slots a start-up run fills in, held as the program's state record holds them.
struct StartupState {
    kestrum_desktop::LaunchSlot launch;
    kestrum_desktop::ServerSlot engine_process;
    kestrum_desktop::StartingSlot starting_server;
    kestrum_desktop::StartupSlots slots()
    {
        return { launch, engine_process, starting_server, kestrum_desktop::identity::version };
    }
};

class StartupTestBed : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine: an installed command at bin/kestrum, or a built-in runtime.
    void use_installed_command(fs::perms perms = fs::perms(0755));
    void use_builtin_runtime();
    // What the fake server prints as its output.
    void engine_prints(const std::string& bytes);

    kestrum_desktop::RunOutcome run();

    fs::path app_data_dir() const { return world.app_data_dir(); }
    fs::path log_path() const { return world.log_path(); }
    fs::path marker_path() const { return app_data_dir() / (std::string("engine-warm-") + kestrum_desktop::identity::version); }
    fs::path installed_command() const { return world.bin() / "kestrum"; }
    fs::path runtime_dir() const { return world.root() / "runtime"; }
    fs::path state_dir() const { return world.root() / "state"; }
    fs::path data_home() const { return world.data_home(); }

    // The fake engine's reports: "start <pid>", "eof <pid>", "warm-up <pid>", ...
    std::vector<std::string> events() const { return event_file().all(); }
    bool has_event(const std::string& event) const { return event_file().has(event); }
    size_t count_events(const std::string& prefix) const { return event_file().count(prefix); }
    std::vector<pid_t> server_pids() const { return event_file().pids_after("start "); }
    std::string server_file(const std::string& name, pid_t pid) const;

    // Waits for the server to end and says whether it saw its input close
    // (false: it was killed).
    bool ended_on_closed_input(pid_t pid);

    // Takes the kept server out of the shell, closing its input.
    void release_kept_server();

    IsolatedHome world;
    EnvGuard& env = world.env;
    StartupState shell;
    FakeUi ui;
    platform::PathService paths = path_service_with_executable(world.root() / "app/bin/kestrum-desktop");

private:
    EventFile event_file() const { return EventFile(state_dir() / "events"); }
};

// The two status stages every run shows before the engine answers.
std::vector<FakeUi::Push> status_stages();

} // namespace engine_test
