/*
 * Sets up a fake engine through environment variables and files, runs the start-up sequence
 * against it and waits for its processes before the test's folders go. SetUp creates the state
 * folder first, because the line the engine prints is a file in it. A test then installs a command
 * or a runtime, may replace that line, and calls run, which works on the slots held in shell.
 * Results are read back from the state folder and the log.
 */
#include "startup_test_bed.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace engine_test {

void StartupTestBed::SetUp()
{
    fs::create_directories(state_dir());
    env.unset("FAKE_ENGINE_CLOSE_OUTPUT");
    env.unset("FAKE_ENGINE_TALK_MB");
    env.unset("FAKE_ENGINE_UNENDED_MB");
    env.unset("FAKE_WARM_UP_STATUS");
    env.set("FAKE_ENGINE_STATE", state_dir().string());
    env.set("FAKE_ENGINE_LINE", (state_dir() / "line").string());
    engine_prints("");
}

void StartupTestBed::TearDown()
{
    release_kept_server();
    // Let warm-ups that are still running finish before the folders go.
    wait_until([this] {
        size_t started = count_events("warm-up ");
        size_t finished = 0;
        // Failed and stopped warm-ups log such a line too, so an ending of either kind is counted;
        // waiting for "done" alone would hold up the teardown after a failure.
        for (const auto& message : shell_log_messages(log_path()))
            finished += message.rfind("engine warm-up ", 0) == 0;
        return finished >= started;
    });
    // A successful warm-up leaves its marker just after its line.
    for (const auto& message : shell_log_messages(log_path()))
        if (message.rfind("engine warm-up done", 0) == 0)
            wait_until([this] { return fs::exists(marker_path()); });
}

void StartupTestBed::use_installed_command(fs::perms perms)
{
    install_fake_engine(installed_command());
    fs::permissions(installed_command(), perms);
}

void StartupTestBed::use_builtin_runtime()
{
    make_fake_runtime(runtime_dir());
    env.set("KESTRUM_RUNTIME", runtime_dir().string());
}

void StartupTestBed::engine_prints(const std::string& bytes)
{
    write_file(state_dir() / "line", bytes);
}

kestrum_desktop::RunOutcome StartupTestBed::run()
{
    return kestrum_desktop::run_startup_sequence(shell.slots(), ui, paths);
}

std::string StartupTestBed::server_file(const std::string& name, pid_t pid) const
{
    return read_file(state_dir() / (name + "." + std::to_string(pid)));
}

// Signal 0 only asks whether the process exists. The event is looked up once the process is gone,
// so a report written just before its exit is not missed.
bool StartupTestBed::ended_on_closed_input(pid_t pid)
{
    // Released servers are reaped in the background: the process goes away
    // completely, it does not stay a zombie.
    EXPECT_TRUE(wait_until([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; })) << "server " << pid << " still there";
    return has_event("eof " + std::to_string(pid));
}

void StartupTestBed::release_kept_server()
{
    shell.engine_process.replace(std::nullopt);
}

std::vector<FakeUi::Push> status_stages()
{
    return {
        { "status", "正在启动本地引擎", "第一次打开时，系统会检查内置组件，可能需要一两分钟。之后几秒即可启动。" },
        { "status", "正在打开工作台", "助手、CAD 引擎和 Vela Agent 都在本机运行。" },
    };
}

} // namespace engine_test
