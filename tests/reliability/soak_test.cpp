// 250 start-up runs in one window, each started by "retry": 200 against an
// engine that fails in every way a first line can fail, then 50 against a
// good engine, each replacing the last. Afterwards the process holds what it
// held before: the same descriptors and threads, no engine child except the
// kept server, no zombie, and no growth of resident memory worth the name.

#include "shell/identity.h"
#include "engine_bed.h"
#include "harness.h"

#include "support/files.h"
#include "support/kept_server.h"
#include "support/log_messages.h"
#include "support/process_census.h"
#include "support/temp_dir.h"

#include "shell/splash_commands.h"
#include "url/url.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <iostream>

using namespace kestrum_test;
using namespace reliability;
using namespace test_support;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

struct Failure {
    const char* mode;    // what soak_engine.py does
    std::string message; // what the error card then shows
};

const std::vector<Failure>& failures()
{
    static const std::vector<Failure> all = {
        { "ok_false", "引擎拒绝启动" },
        { "not_json", "工作台没有正常启动。Traceback (most recent call last):\n" },
        { "no_url", "工作台没有返回地址" },
        { "silent_close", "工作台没有正常启动。" },
        { "bad_utf8", "工作台输出读取失败：stream did not contain valid UTF-8" },
    };
    return all;
}

class Soak : public ::testing::Test {
protected:
    Soak() { bed.env.set("SOAK_ENGINE_MODE", mode_file().string()); }
    // The kept server ends on its closed input.
    void TearDown() override { t.shell().engine_process.replace(std::nullopt); }

    fs::path mode_file() const { return bed.state() / "mode"; }
    void engine_mode(const std::string& mode) { write_file(mode_file(), mode); }

    // The runs that have ended, as the log tells: each writes one of these.
    std::size_t ended_runs() { return log.count("error: ") + log.count("workbench ready"); }

    bool error_card_shows(const std::string& message)
    {
        std::string shown = t.eval("document.getElementById('error-view').classList.contains('hidden') ? null"
                                   " : document.getElementById('error-text').textContent");
        return shown == js_string(message);
    }

    // Waits until no engine child is left but `kept`, then lets the
    // background reaper threads finish.
    Census settled_census(std::optional<pid_t> kept)
    {
        std::vector<pid_t> expected;
        if (kept)
            expected.push_back(*kept);
        bool settled = pump_until([&] { return take_census().own_children() == expected; }, 10s);
        pump_for(300ms);
        Census census = take_census();
        EXPECT_TRUE(settled) << census.describe();
        return census;
    }

    // A settled census to weigh memory with: also waits until GLib's idle
    // workers have ended, so that the two sides hold the same threads and
    // what their stacks and caches hold is not taken for the runs'. GLib
    // ends an idle worker within 15 s; past the bound the census is taken
    // as it is and the thread names say why.
    Census quiet_census(std::optional<pid_t> kept, const char* when)
    {
        const Census busy = settled_census(kept);
        if (busy.pool_workers() == 0)
            return busy;
        const bool idle = pump_until([] { return take_census().pool_workers() == 0; }, 30s);
        std::cout << when << ": " << busy.pool_workers() << " of GLib's workers were running ("
                  << busy.thread_names() << ")" << (idle ? ", waited until they ended" : ", some did not end") << "\n";
        return settled_census(kept);
    }

    // One failing run started from the page: the error card's "重试" button,
    // or, for the very first run, the bridge's invoke().
    void failing_run(std::size_t number)
    {
        const Failure& failure = failures()[number % failures().size()];
        engine_mode(failure.mode);
        if (number == 0)
            t.eval("window.__SHELL__.invoke('retry'); 0");
        else
            t.eval("document.querySelector('[data-action=retry]').click(); 0");
        ASSERT_TRUE(pump_until([&] { return ended_runs() == number + 1 && !t.shell().starting; }, 20s))
            << "run " << number << " (" << failure.mode << ") did not end";
        ASSERT_TRUE(pump_until([&] { return error_card_shows(failure.message); }, 10s))
            << "run " << number << " (" << failure.mode << ") shows the wrong error";
    }

    // The window has finished loading the kept server's page, and it shows
    // the workbench's controls.
    bool shows_the_workbench()
    {
        std::string address;
        {
            auto kept = t.shell().engine_process.lock();
            if (!kept->has_value())
                return false;
            address = (*kept)->address;
        }
        return t.current_uri().rfind(address, 0) == 0 && t.eval("document.readyState") == "\"complete\""
            && t.eval("document.getElementById('new-chat') !== null") == "true";
    }

    // One good run; the first starts from the error card, the others from
    // the "retry" command while the window shows the workbench.
    void good_run(std::size_t number, std::size_t good_so_far)
    {
        if (good_so_far == 0)
            t.eval("document.querySelector('[data-action=retry]').click(); 0");
        else
            kestrum_desktop::handle_command(t.app(), "retry", nullptr);
        // The log keeps only a few "workbench rendered" lines when pages
        // follow each other this fast; the window itself says it got there.
        ASSERT_TRUE(pump_until([&] {
            return log.count("workbench ready") == good_so_far + 1 && !t.shell().starting && shows_the_workbench();
        }, 20s)) << "good run " << number << " did not reach the workbench";
    }

    // WebKit sets up its networking the first time the window shows a page
    // from 127.0.0.1; that happens here, before anything is counted.
    void show_a_local_page_once()
    {
        TempDir site;
        write_file(site.path() / "index.html", "<!doctype html><meta charset=utf-8><button id=new-chat>x</button>");
        LocalWebServer server(site.path());
        t.main_window()->navigate(*url::parse(server.url("/")));
        ASSERT_TRUE(t.wait_for_load());
        t.main_window()->navigate(*url::parse(t.app().asset_url("index.html")));
        ASSERT_TRUE(t.wait_for_load());
        pump_for(1s);
    }

    EngineBed bed { "soak_engine.py" };
    LogReader log { bed.log_path() };
    TestApp t;
};

TEST_F(Soak, TwoHundredFailedAndFiftyGoodRunsLeaveNothingBehind)
{
    // One malloc arena: on a busy machine the runs' short-lived threads
    // overlap more, and each overlap may open another arena whose touched
    // pages stay resident; that is the allocator's noise, not a leak.
    mallopt(M_ARENA_MAX, 1);
    constexpr std::size_t failing_runs = 200;
    constexpr std::size_t good_runs = 50;
    constexpr std::size_t warm_up_runs = 50;

    t.open_main_window();
    show_a_local_page_once();
    const Census start = settled_census(std::nullopt);

    Census after_warm_up;
    for (std::size_t run = 0; run < failing_runs; ++run) {
        ASSERT_NO_FATAL_FAILURE(failing_run(run));
        if (run + 1 == warm_up_runs)
            after_warm_up = quiet_census(std::nullopt, "after run 50");
    }
    const Census after_failures = settled_census(std::nullopt);
    ASSERT_EQ(log.count("error: "), failing_runs);
    ASSERT_EQ(log.count(std::string("Kestrum ") + kestrum_desktop::identity::version + " starting ("), failing_runs) << "one run per retry, no more";

    Census after_first_good;
    engine_mode("good");
    for (std::size_t good = 0; good < good_runs; ++good) {
        ASSERT_NO_FATAL_FAILURE(good_run(failing_runs + good, good));
        if (good == 0)
            after_first_good = settled_census(kept_server(t.shell().engine_process));
    }
    const std::optional<pid_t> kept = kept_server(t.shell().engine_process);
    ASSERT_TRUE(kept.has_value());
    const Census end = quiet_census(kept, "after run 250");

    std::cout << "start:               " << start.describe() << "\n"
              << "after run 50:        " << after_warm_up.describe() << "\n"
              << "after run 200:       " << after_failures.describe() << "\n"
              << "after run 201 (good): " << after_first_good.describe() << "\n"
              << "after run 250:       " << end.describe() << "\n"
              << "descriptors run 0 -> 50:" << start.descriptor_changes(after_warm_up) << "\n"
              << "descriptors run 50 -> 250:" << after_warm_up.descriptor_changes(end) << "\n"
              << "resident growth run 50 -> 250: " << end.resident_kib - after_warm_up.resident_kib << " KiB\n"
              << "allocated growth run 50 -> 250: " << end.heap_in_use_kib - after_warm_up.heap_in_use_kib << " KiB\n"
              << "threads after run 50:  " << after_warm_up.thread_names() << "\n"
              << "threads after run 250: " << end.thread_names() << "\n";

    // Failed runs: every server is gone and reaped, every pipe closed, every
    // thread that the runs started (runners, drains) ended. Counted from run
    // 50: the first runs start what lives as long as the program (the log's
    // writer, the reaper of children let go of), each with its wake-up fd.
    EXPECT_EQ(after_failures.own_descriptors(), after_warm_up.own_descriptors())
        << after_warm_up.descriptor_changes(after_failures);
    EXPECT_EQ(after_failures.unnamed_threads_since(after_warm_up), 0);
    EXPECT_EQ(after_failures.threads_named_since(after_warm_up, "start-up"), 0);
    EXPECT_EQ(after_failures.threads_named_since(after_warm_up, "engine output"), 0);
    EXPECT_TRUE(after_failures.own_children().empty());
    EXPECT_EQ(after_failures.zombies(), 0);

    // Good runs: each replaced server ended on its closed input; only the
    // last one is kept, with its input pipe held, its output drained, its
    // error output read into the log and its pidfd watched for its end.
    EXPECT_EQ(end.own_descriptors(), after_warm_up.own_descriptors() + 4) << after_warm_up.descriptor_changes(end);
    EXPECT_EQ(end.own_descriptors(), after_first_good.own_descriptors()) << after_first_good.descriptor_changes(end);
    EXPECT_EQ(end.unnamed_threads_since(after_warm_up), 0);
    EXPECT_EQ(end.threads_named_since(after_warm_up, "engine output"), 1) << "one drain thread, for the kept server";
    EXPECT_EQ(end.threads_named_since(after_warm_up, "start-up"), 0);
    EXPECT_EQ(end.own_children(), std::vector<pid_t> { *kept });
    EXPECT_EQ(end.zombies(), 0);
    auto server_starts = bed.events().after("start ");
    std::size_t ended_on_input = bed.events().after("eof ").size();
    EXPECT_EQ(server_starts.size(), failing_runs + good_runs);
    // The refused servers that were not killed (no_url, bad_utf8) and every
    // replaced good server ended by themselves on their closed input.
    EXPECT_EQ(ended_on_input, failing_runs * 2 / failures().size() + good_runs - 1);

    // Leaks are weighed by what the allocator has handed out and not got
    // back. Resident memory is shown beside it but does not decide: it
    // moves with how many of GLib's workers a busy machine had running at
    // once (their stacks, thread caches) and with freed pages the
    // allocator keeps.
    if (address_sanitizer)
        std::cout << "(allocated memory not checked: AddressSanitizer keeps freed memory in quarantine)\n";
    else
        EXPECT_LT(end.heap_in_use_kib - after_warm_up.heap_in_use_kib, 1024)
            << "allocated memory grew between run 50 and run 250";
}

} // namespace
