#include "engine/startup_sequence.h"

#include "engine/engine_command.h"
#include "engine/event_line.h"
#include "engine/first_line.h"
#include "engine/output_drain.h"
#include "engine/runtime_discovery.h"
#include "engine/warm_up.h"
#include "log/log.h"
#include "platform/child_reaper.h"
#include "platform/os_error.h"
#include "url/url.h"

#include <atomic>
#include <future>
#include <utility>
#include <variant>

namespace kestrum_desktop {

namespace {

    // The cached record, or a newly discovered one that is then cached. The
    // lock is held for the whole discovery, so readers of the log path wait.
    LaunchDiscovery obtain_launch(LaunchSlot& slot, const platform::PathService& paths)
    {
        auto cached = slot.lock();
        if (cached->has_value())
            return **cached;
        auto log_path = settle_log_path(paths);
        LaunchDiscovery discovered = discover_launch(log_path, paths);
        if (const auto* launch = std::get_if<EngineLaunch>(&discovered))
            *cached = *launch;
        return discovered;
    }

    // Gives up on a server whose start-up failed: kills it (with all it
    // started) when asked; otherwise closes its input and gives it the
    // stop's grace to end by itself before it is killed.
    void abandon_server(platform::ChildProcess child, platform::UniqueFd input, ServerFate fate)
    {
        if (fate == ServerFate::kill) {
            // Its keeper kills the tree; a killed server must not see its
            // input end first and take that for a stop.
            child.kill();
            (void)child.watch().wait_for(std::chrono::seconds(2));
        }
        input.reset();
        if (fate != ServerFate::kill)
            platform::stop_child(std::move(child), server_stop_grace);
    }

    // The server asked to watch its input: a held pipe as input, a pipe as
    // output, the log as error output.
    std::variant<platform::ChildProcess, platform::SpawnError> start_workbench_server(const EngineLaunch& launch)
    {
        platform::Command command = build_engine_command(launch, { "--json", "ui", "--no-browser" });
        command.env_set.emplace_back("KR_UI_WATCH_STDIN", "1");
        command.stdin_ = platform::Stdio::piped();
        command.stdout_ = platform::Stdio::piped();
        // Once the program is gone, its keeper says how it ended.
        command.stderr_ = child_log_sink(launch.log_path, "workbench stopped: ");
        // Its helpers end with it, and it ends with the window.
        command.tree = platform::TreeKeeping { server_stop_grace };
        return platform::spawn(command);
    }

    std::uint64_t next_server_serial()
    {
        static std::atomic<std::uint64_t> last { 0 };
        return ++last;
    }

    // Takes the server's input back from where the exit could reach it;
    // nothing once the exit has taken it (and ended the server).
    std::optional<platform::UniqueFd> reclaim_input(StartingSlot& slot)
    {
        auto starting = slot.lock();
        if (!starting->has_value())
            return std::nullopt;
        platform::UniqueFd input = std::move((*starting)->stdin_writer);
        starting->reset();
        return input;
    }

    // A run whose server failed to start gives it up, and fails; unless the
    // program's exit took the server first: then whatever the server did
    // was its answer to the close (a server that never announced ends on
    // an empty line), and the run ends without an error.
    RunOutcome give_up(const StartupSlots& slots, platform::ChildProcess child, ServerFate fate, std::string message,
        EngineLaunch launch)
    {
        std::optional<platform::UniqueFd> input = reclaim_input(slots.starting_server);
        if (!input) {
            // The exit closed its input and gives it its grace.
            abandon_server(std::move(child), {}, ServerFate::close_input);
            return RunOutcome::exit_ended(std::move(launch));
        }
        abandon_server(std::move(child), std::move(*input), fate);
        return RunOutcome::failure(std::move(message), std::move(launch));
    }

    std::string read_failure(std::string reason)
    {
        return "工作台输出读取失败：" + std::move(reason);
    }

} // namespace

RunOutcome run_startup_sequence(const StartupSlots& slots, StartupUi& ui, const platform::PathService& paths)
{
    LaunchDiscovery found = obtain_launch(slots.launch, paths);
    if (auto* failure = std::get_if<DiscoveryFailure>(&found))
        return RunOutcome::failure(std::move(failure->message));
    EngineLaunch launch = std::get<EngineLaunch>(std::move(found));
    const auto log_path = launch.log_path;

    write_log_line(log_path, std::string("Kestrum ") + std::string(slots.version) + " starting (" + path_to_text(launch.program) + ")");
    ui.push_splash_state("status", "正在启动本地引擎", "第一次打开时，系统会检查内置组件，可能需要一两分钟。之后几秒即可启动。");
    ui.push_splash_state("status", "正在打开工作台", "助手、CAD 引擎和 Vela Agent 都在本机运行。");
    write_log_line(log_path, "$ kestrum --json ui --no-browser");

    auto spawned = start_workbench_server(launch);
    if (auto* refused = std::get_if<platform::SpawnError>(&spawned))
        return RunOutcome::failure("无法启动工作台：" + refused->message(), std::move(launch));
    platform::ChildProcess child = std::get<platform::ChildProcess>(std::move(spawned));
    // The input is held and never written: its end of file tells the server
    // to stop. Until the server is kept or given up, it waits where the
    // program's exit finds it, however long the server takes to announce.
    slots.starting_server.replace(StartingServer { child.watch(), child.take_stdin() });
    platform::UniqueFd output = child.take_stdout();

    auto read = read_first_line(output.get());
    if (auto* failure = std::get_if<FirstLineFailure>(&read))
        return give_up(slots, std::move(child), ServerFate::close_input, read_failure(std::move(failure->reason)),
            std::move(launch));
    if (auto* unended = std::get_if<FirstLineUnended>(&read)) {
        EventLineRefused refused = refuse_unended_first_line(unended->head);
        return give_up(slots, std::move(child), refused.fate, std::move(refused.message), std::move(launch));
    }
    FirstLine first = std::get<FirstLine>(std::move(read));

    // The drain follows the server to its end; whether that end is reported
    // waits for this run's verdict, and a run that ends without keeping the
    // server breaks the promise, which counts as giving it up.
    const std::uint64_t serial = next_server_serial();
    std::promise<bool> kept;
    ServerWatch watch { child.watch(), kept.get_future().share(), log_path, serial, slots.on_server_end };
    std::shared_future<void> end_logged = watch.end_logged->get_future().share();
    if (int error = start_output_drain(std::move(output), std::move(first.buffered), std::move(watch))) {
        // Undrained, the server would stall on a full pipe sooner or later.
        return give_up(slots, std::move(child), ServerFate::close_input, read_failure(platform::os_error_text(error)),
            std::move(launch));
    }

    EventLineVerdict verdict = check_event_line(first.line);
    if (auto* refused = std::get_if<EventLineRefused>(&verdict))
        return give_up(slots, std::move(child), refused->fate, std::move(refused->message), std::move(launch));
    const url::Url address = std::get<EventLineAccepted>(std::move(verdict)).parsed;

    std::optional<EngineProcess> older;
    {
        // Both slots change under the starting one's lock, so the exit finds
        // the server in one or the other, never in neither.
        auto starting = slots.starting_server.lock();
        if (!starting->has_value()) {
            // The program is ending and has stopped this server already.
            abandon_server(std::move(child), {}, ServerFate::kill);
            return RunOutcome::exit_ended(std::move(launch));
        }
        platform::UniqueFd input = std::move((*starting)->stdin_writer);
        starting->reset();
        older = std::exchange(*slots.engine_process.lock(),
            EngineProcess { std::move(child), std::move(input), serial, address.href(), end_logged });
    }
    // An older server is stopped outside the locks, as at a close: its
    // input closes, and what still runs after the grace is killed.
    if (older) {
        older->stdin_writer.reset();
        platform::stop_child(std::move(older->child), server_stop_grace);
        older.reset();
    }
    write_log_line(log_path, "workbench ready");

    // Only an address that passed the test above: the window's guard lets
    // it in, so it never goes to the desktop's browser instead. A due
    // warm-up, which on first use loads the CAD modules for a minute or
    // two, waits until the workbench is shown rather than compete with its
    // first load for the processor.
    ui.navigate(address, warm_up_starter(launch, paths, slots.version));
    // Only now may the server's end be reported: its line follows
    // "workbench ready", and the window hears of it after the navigation.
    kept.set_value(true);
    return RunOutcome::success();
}

} // namespace kestrum_desktop
