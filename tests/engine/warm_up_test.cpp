/*
 * Runs warm-ups with small shell scripts in place of the engine and checks the two traces they
 * leave: one line in the log and, after success, a marker file in the data folder. The marker is
 * what links one start-up to the next, since warm_up_due returns the data folder while no marker
 * is found and nothing once there is one. Each test works in its own temporary folder, but the
 * stop switch is shared by the whole process and has to be reset by the test that uses it.
 */
#include "engine/warm_up.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include "support/wait.h"

#include <signal.h>

#include <regex>
#include <thread>

using namespace kestrum_desktop;
using namespace engine_test;
using test_support::wait_until;

namespace {

constexpr std::string_view version = "9.8.7";

class WarmUp : public testing::Test {
protected:
    void SetUp() override
    {
        // This puts the data folder that warm_up_due works out at data_dir. Only the log's folder
        // is created here; data_dir stays absent, so the success test also shows that a warm-up
        // creates it.
        env.set("XDG_DATA_HOME", (root.path() / "data").string());
        fs::create_directories(log_path.parent_path());
    }

    platform::Command shell_command(const std::string& script)
    {
        platform::Command command;
        command.program = "/bin/sh";
        command.args = { "-c", script };
        return command;
    }

    std::vector<std::string> messages() { return shell_log_messages(log_path); }

    // Declared first because the paths below are built from it, and members are initialised in
    // order of declaration.
    TempDir root;
    EnvGuard env;
    fs::path log_path = root.path() / "logs/desktop.log";
    fs::path data_dir = root.path() / "data/app.kestrum.desktop";
    platform::PathService paths = path_service_with_executable(root.path() / "bin/kestrum-desktop");
};

TEST_F(WarmUp, MarkerIsNamedAfterTheVersion)
{
    EXPECT_EQ(warm_up_marker_path("/data/app", version), fs::path("/data/app/engine-warm-9.8.7"));
}

TEST_F(WarmUp, DueOnlyForTheBuiltInRuntimeWithoutAMarker)
{
    EngineLaunch builtin { "/rt/python/bin/python3", { "-m", "kestrum_cli" }, {}, log_path, true };
    EngineLaunch installed { "/usr/bin/kestrum", {}, {}, log_path, false };

    EXPECT_EQ(warm_up_due(builtin, paths, version), data_dir);
    EXPECT_EQ(warm_up_due(installed, paths, version), std::nullopt);

    // A dangling link has no readable metadata: still due.
    fs::create_directories(data_dir);
    fs::create_symlink(root.path() / "nowhere", warm_up_marker_path(data_dir, version));
    EXPECT_EQ(warm_up_due(builtin, paths, version), data_dir);
    // Removes the link itself, not its target. The name has to be free before a folder can be
    // created under it.
    fs::remove(warm_up_marker_path(data_dir, version));

    // Any entry counts as the marker, a folder too.
    fs::create_directories(warm_up_marker_path(data_dir, version));
    EXPECT_EQ(warm_up_due(builtin, paths, version), std::nullopt);
    fs::remove(warm_up_marker_path(data_dir, version));
    write_file(warm_up_marker_path(data_dir, version), "");
    EXPECT_EQ(warm_up_due(builtin, paths, version), std::nullopt);
}

TEST_F(WarmUp, SuccessLogsDoneAndCreatesTheFoldersAndTheMarker)
{
    // The null device gives read an immediate end of input, so the script goes on with an empty
    // line. Its echo to standard output must not show up in the log, while the echo to standard
    // error must.
    run_warm_up(shell_command("echo to-the-log >&2; read -r line; echo \"$line\"; exit 0"), log_path, warm_up_marker_path(data_dir, version));

    auto lines = messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(engine warm-up done in [0-9]+(s|ms|µs|ns))"))) << lines[0];
    EXPECT_TRUE(fs::is_regular_file(warm_up_marker_path(data_dir, version)));
    // Error output goes to the log; input and output are the null device.
    EXPECT_EQ(read_file(log_path).find("to-the-log\n"), 0u);
}

// The data folder replaced by a link: the marker is neither looked for nor
// left through it.
TEST_F(WarmUp, ALinkedDataFolderIsNotWrittenThrough)
{
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(data_dir.parent_path());
    // The link leads to an existing folder, so a marker written through it would succeed and be
    // found in elsewhere.
    fs::create_directory_symlink(elsewhere, data_dir);
    EngineLaunch builtin { "/rt/python/bin/python3", { "-m", "kestrum_cli" }, {}, log_path, true };

    run_warm_up(shell_command("exit 0"), log_path, warm_up_marker_path(data_dir, version));
    // The warm-up itself still runs and logs its end; it is just the marker that is withheld.
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "the marker was left through the link";

    write_file(elsewhere / ("engine-warm-" + std::string(version)), "");
    EXPECT_EQ(warm_up_due(builtin, paths, version), data_dir) << "a marker was seen through the link";
}

TEST_F(WarmUp, ExistingMarkerIsEmptied)
{
    write_file(warm_up_marker_path(data_dir, version), "left over");
    run_warm_up(shell_command("exit 0"), log_path, warm_up_marker_path(data_dir, version));
    EXPECT_EQ(fs::file_size(warm_up_marker_path(data_dir, version)), 0u);
}

TEST_F(WarmUp, EveryOtherEndIsFailedAndLeavesNoMarker)
{
    struct Case {
        const char* name;
        platform::Command command;
    };
    Case cases[] = {
        { "exit status", shell_command("exit 1") },
        { "signal", shell_command("kill -9 $$") },
        { "cannot start", shell_command("") },
    };
    // The empty script would run and succeed, so this case depends on replacing the shell with a
    // path that does not exist.
    cases[2].command.program = (root.path() / "no-such-python").string();

    // The cases share one log, so back() is the line of the case just run, and the three lines are
    // counted together at the end.
    for (auto& c : cases) {
        run_warm_up(std::move(c.command), log_path, warm_up_marker_path(data_dir, version));
        ASSERT_FALSE(messages().empty()) << c.name;
        EXPECT_TRUE(std::regex_match(messages().back(), std::regex(R"(engine warm-up failed in [0-9]+(s|ms|µs|ns))")))
            << c.name << ": " << messages().back();
        EXPECT_FALSE(fs::exists(warm_up_marker_path(data_dir, version))) << c.name;
    }
    EXPECT_EQ(messages().size(), 3u);
}

// At exit the warm-up is ended with everything it started: it logs that it
// stopped and leaves no marker, so the next start-up warms up again. Later
// warm-ups do not start.
TEST_F(WarmUp, StoppedAtExitWithItsHelpersAndLeavesNoMarker)
{
    const fs::path helper_file = root.path() / "helper";
    const fs::path marker = warm_up_marker_path(data_dir, version);
    std::thread warming([&] {
        // setsid moves the helper into a session and process group of its own, so a signal to the
        // warm-up's group would not reach it. The helper writes its process id before exec, which
        // keeps the id, so the file names the sleeping process.
        run_warm_up(shell_command("setsid sh -c 'echo $$ > \"" + helper_file.string() + "\"; exec sleep 300' & exec sleep 300"),
            log_path, marker);
    });
    // The file exists, still empty, from the moment the shell opens it, so the wait is for content
    // and not for the file.
    ASSERT_TRUE(wait_until([&] { return !read_file(helper_file).empty(); })) << "the warm-up's helper never started";
    const pid_t helper = std::stoi(read_file(helper_file));
    // Called from this thread while run_warm_up is still waiting in the other one; the join
    // returns once that call has logged its end.
    stop_warm_ups();
    warming.join();
    run_warm_up(shell_command("exit 0"), log_path, marker); // after the stop: not started
    // Has to follow the refused warm-up above, and has to happen at all, or later tests in this
    // process could not start one.
    allow_warm_ups_again();
    EXPECT_TRUE(wait_until([&] { return ::kill(helper, 0) != 0 && errno == ESRCH; })) << "the helper outlived the warm-up";
    auto lines = messages();
    // A single line shows that the second call logged nothing, as its script would otherwise have
    // added a "done" line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(engine warm-up stopped in [0-9]+(s|ms|µs|ns))"))) << lines[0];
    EXPECT_FALSE(fs::exists(marker));
}

} // namespace
