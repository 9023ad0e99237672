// The real program under rough treatment, seen from outside: killed with
// SIGKILL while its engine, a warm-up and a desktop opener run; closed while
// its engine hangs before the first line; and fed a gibibyte of engine
// output.

#include "engine_bed.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/proc_reading.h"
#include "support/program_driver.h"
#include "support/reaping.h"
#include "support/stub_opener.h"
#include "support/wait.h"
#include "support/x_windows.h"
#include "support/xdotool.h"

#include <functional>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <iostream>
#include <thread>

using namespace reliability;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

constexpr const char* window_title = "Kestrum";

pid_t first_pid(const std::vector<pid_t>& pids)
{
    return pids.empty() ? -1 : pids.front();
}

// Once the workbench has rendered, clicks its mail link (it covers the
// window, which the display puts at its top-left corner) every half second
// until the desktop opener was called and `also` holds too.
bool click_mail_link_until_opened(LogReader& log, const StubOpener& opener_stub,
    const std::function<bool()>& also = [] { return true; })
{
    auto last_click = std::chrono::steady_clock::now() - 1s;
    return wait_until([&] {
        bool rendered = log.has("workbench rendered");
        if (rendered && opener_stub.calls().empty() && std::chrono::steady_clock::now() - last_click > 500ms) {
            last_click = std::chrono::steady_clock::now();
            // No --sync: with the pointer already there (a test before
            // clicked there too) xdotool waits about 15 s for a move that
            // never comes. The server takes the move before the click.
            (void)Xdotool().run({ "mousemove", "400", "400", "click", "1" });
        }
        return rendered && !opener_stub.calls().empty() && also();
    });
}

} // namespace

// The shell dies without a chance to close anything. The engine's input pipe
// has no other writer, not in the warm-up, not in the desktop opener, so the
// kernel closes it with the shell and the engine ends by itself while the
// opener, which lingers until the test ends it, still runs. The warm-up,
// held under way until then, is killed with the shell.
TEST(ProgramKilled, TheEngineSeesItsInputEndWhileTheDesktopOpenerRunsOn)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("eof_engine.py");
    bed.env.set("HOLD_WARM_UP", "1");
    const fs::path runtime = bed.root() / "runtime";
    make_runtime(runtime, "slow_runtime_python3.sh", "eof_engine.py");
    // A desktop opener that takes its time: it notes its call and sleeps.
    StubOpener opener_stub(60s);

    ProgramDriver program(KESTRUM_PROGRAM, { { "KESTRUM_RUNTIME", runtime.string() } }, bed.root() / "stderr");
    LogReader log(bed.log_path());

    // Ready, its page rendered, the page's mail link clicked (the page
    // cannot open it by itself) with the (sleeping) desktop opener, and the
    // warm-up under way.
    ASSERT_TRUE(click_mail_link_until_opened(log, opener_stub, [&] { return !bed.events().after("warm-up ").empty(); }))
        << read_file(bed.log_path()) << read_file(bed.root() / "stderr") << read_file(bed.state() / "events");
    const pid_t engine = first_pid(bed.events().pids_after("start "));
    const pid_t opener = opener_stub.calls().front().pid;
    const pid_t warm_up = first_pid(bed.events().pids_after("warm-up "));
    EXPECT_EQ(opener_stub.opened(), std::vector<std::string> { "mailto:support@kestrum.invalid" });
    ASSERT_TRUE(process_running(engine) && process_running(opener) && process_running(warm_up));

    const long long killed_at = monotonic_ns();
    program.kill_hard();

    ASSERT_TRUE(wait_until([&] { return !bed.events().after("eof ").empty(); })) << "the engine never saw its input end";
    // Seen after the end of input: had the opener held the pipe, the input
    // would have ended only with it.
    EXPECT_TRUE(process_running(opener)) << "the engine's input ended only with the desktop opener";
    const std::string eof = bed.events().after("eof ").front();
    const long long eof_at = std::stoll(eof.substr(eof.find(' ') + 1));
    std::cout << "engine saw end of input " << (eof_at - killed_at) / 1000
              << " µs after SIGKILL, while the desktop opener still ran\n";
    EXPECT_TRUE(wait_until([&] { return reap_if_ended(engine); })) << "the engine is still there";
    EXPECT_TRUE(wait_until([&] { return reap_if_ended(warm_up); })) << "the warm-up outlived the shell";
    EXPECT_TRUE(bed.events().after("warm-up-end ").empty()) << "the warm-up ended by itself";

    // The opener sleeps on.
    ::kill(opener, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return reap_if_ended(opener); }));
}

// Closing waits for no desktop opener, and ends none: one that lingers (as
// xdg-open does where it runs the browser in the foreground) runs on after
// the program has ended. It lingers far longer than the program is given to
// end, so a program that waited for it would be seen not ending.
TEST(ProgramClosed, EndsWhileALingeringDesktopOpenerRunsOn)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("eof_engine.py");
    const fs::path runtime = bed.root() / "runtime";
    make_runtime(runtime, "slow_runtime_python3.sh", "eof_engine.py");
    StubOpener opener_stub(60s);
    ProgramDriver program(KESTRUM_PROGRAM, { { "KESTRUM_RUNTIME", runtime.string() } }, bed.root() / "stderr");
    LogReader log(bed.log_path());
    XWindows windows;
    unsigned long window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0ul) << read_file(bed.root() / "stderr");

    // The page's mail link covers the window: a click hands it to the opener.
    ASSERT_TRUE(click_mail_link_until_opened(log, opener_stub)) << read_file(bed.log_path()) << read_file(bed.root() / "stderr");
    const pid_t opener = opener_stub.calls().front().pid;
    ASSERT_TRUE(process_running(opener));

    auto closed_at = std::chrono::steady_clock::now();
    windows.close(window);
    auto status = program.wait_for_exit(hang_limit);
    auto closing = std::chrono::steady_clock::now() - closed_at;
    ASSERT_TRUE(status.has_value()) << "the program did not end after its window closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    std::cout << "closed in " << std::chrono::duration_cast<std::chrono::milliseconds>(closing).count()
              << " ms with a desktop opener running\n";
    // Not ended, nor signalled to end: its sleep would have ended with it.
    EXPECT_TRUE(process_running(opener)) << "the program ended its desktop opener";

    ::kill(opener, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return reap_if_ended(opener); }));
}

// A run blocked on an engine that never writes holds neither the window nor
// the exit: the window closes at once and the program ends, and so does the
// engine, whose input the end of the program closes: it sees the end of its
// input (a killed one never does) rather than being killed after its grace.
TEST(ProgramWithHungEngine, ClosesAtOnceAndLeavesNoEngine)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("hung_engine.sh");
    ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
    XWindows windows;
    unsigned long window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0ul) << read_file(bed.root() / "stderr");
    ASSERT_TRUE(wait_until([&] { return !bed.events().after("start ").empty(); }));
    const pid_t engine = first_pid(bed.events().pids_after("start "));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(process_running(engine));

    windows.close(window);
    auto status = program.wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    EXPECT_TRUE(wait_until([&] { return !bed.events().after("eof ").empty(); })) << "the engine's input stayed open";
    EXPECT_TRUE(wait_until([&] { return reap_if_ended(engine); }));
}

// An engine that has not announced and goes on after its input ends is
// stopped like a kept one: the program waits the grace period, kills it, and
// ends with nothing of it left.
TEST(ProgramWithHungEngine, AnUnannouncedEngineIgnoringItsInputEndIsKilledBeforeTheProgramEnds)
{
    ASSERT_TRUE(become_subreaper());
    EngineBed bed("hung_engine.sh");
    bed.env.set("HUNG_ENGINE_IGNORES_EOF", "1");
    ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
    XWindows windows;
    unsigned long window = windows.wait_for_window(window_title, hang_limit);
    ASSERT_NE(window, 0ul) << read_file(bed.root() / "stderr");
    ASSERT_TRUE(wait_until([&] { return !bed.events().after("start ").empty(); }));
    const pid_t engine = first_pid(bed.events().pids_after("start "));

    windows.close(window);
    auto status = program.wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(bed.events().after("eof ").empty()) << "the engine's input stayed open";
    // Killed and reaped by the program: nothing left for this test to reap.
    EXPECT_FALSE(process_running(engine)) << "the engine outlived the program";
}

// After its first line the engine writes 1 GiB to its output. The shell
// reads it all and throws it away with a fixed buffer: the engine never
// stalls, the workbench keeps working, the shell's memory stays flat.
TEST(ProgramWithTalkativeEngine, DrainsAGibibyteWithFlatMemory)
{
    EngineBed bed("talk_engine.py");
    bed.env.set("TALK_MIB", "1024");
    ProgramDriver program(KESTRUM_PROGRAM, {}, bed.root() / "stderr");
    XWindows windows;
    LogReader log(bed.log_path());
    ASSERT_TRUE(wait_until([&] { return log.count("workbench rendered") == 1; })) << read_file(bed.log_path());

    long baseline = 0;
    for (int sample = 0; sample < 20; ++sample, std::this_thread::sleep_for(50ms))
        baseline = std::max(baseline, resident_kib(program.pid()));
    write_file(bed.state() / "go", "");

    long peak = baseline;
    ASSERT_TRUE(wait_until([&] {
        peak = std::max(peak, resident_kib(program.pid()));
        return !bed.events().after("talk-end ").empty();
    })) << "the engine stalled: its output is not drained";
    const long long started = std::stoll(bed.events().after("talk-start ").front());
    const long long ended = std::stoll(bed.events().after("talk-end ").front());
    // The page reloads itself after the flood; the render check runs again.
    EXPECT_TRUE(wait_until([&] {
        peak = std::max(peak, resident_kib(program.pid()));
        return log.count("workbench rendered") == 2;
    })) << read_file(bed.log_path());

    std::cout << "1 GiB through the shell in " << (ended - started) / 1'000'000 << " ms; resident "
              << baseline << " KiB before, peak " << peak << " KiB (+" << peak - baseline << " KiB)\n";
    EXPECT_LT(peak - baseline, 16 * 1024) << "the shell's memory grew with the engine's output";

    // The engine, done talking, still stops by itself on its closed input at
    // exit, instead of being killed once its grace has run out.
    windows.close(windows.wait_for_window(window_title, hang_limit));
    ASSERT_TRUE(program.wait_for_exit(hang_limit).has_value());
    EXPECT_FALSE(bed.events().after("eof ").empty()) << "the engine's input stayed open";
    EXPECT_TRUE(log.has("workbench stopped: exit status 0")) << read_file(bed.log_path());
}

// Started with standard input, output and error closed, the program fills
// them with the null device before it opens anything, so its error output is
// discarded instead of landing in a socket or pipe it opened, and the run
// goes on as usual.
TEST(ProgramWithoutStandardStreams, DiscardsItsErrorOutputAndStillRuns)
{
    EngineBed bed("hostile_engine.py");
    XWindows windows;
    ProgramDriver program(KESTRUM_PROGRAM, {}, ProgramDriver::WithoutStandardStreams {});
    LogReader log(bed.log_path());
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); })) << read_file(bed.log_path());

    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        auto target = fs::read_symlink(proc_dir(program.pid()) + "/fd/" + std::to_string(fd), error);
        EXPECT_EQ(target, fs::path("/dev/null")) << "descriptor " << fd;
    }

    // It still closes and ends as usual.
    windows.close(windows.wait_for_window(window_title, hang_limit));
    auto status = program.wait_for_exit(hang_limit);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(wait_until([&] { return !bed.events().after("eof ").empty(); }));
}
