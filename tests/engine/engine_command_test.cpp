#include "engine/engine_command.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrum_desktop;
using namespace engine_test;

namespace {

EngineLaunch sample_launch()
{
    return EngineLaunch {
        "/opt/rt/python/bin/python3",
        { "-m", "kestrum_cli" },
        { { "PYTHONUTF8", "1" }, { "PATH", "/opt/rt/node:/usr/bin" }, { "PYTHONUTF8", "again" } },
        "/logs/desktop.log",
        true,
    };
}

// Runs `command` with its output captured and gives the child's environment.
std::vector<std::string> child_environment(platform::Command command)
{
    command.program = "/usr/bin/env";
    command.args.clear();
    command.stdin_ = platform::Stdio::null();
    command.stdout_ = platform::Stdio::piped();
    auto spawned = platform::spawn(command);
    auto* child = std::get_if<platform::ChildProcess>(&spawned);
    if (!child) {
        ADD_FAILURE() << "env did not start";
        return {};
    }
    platform::UniqueFd output = child->take_stdout();
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(output.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(count));
    child->wait();

    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool has_entry(const std::vector<std::string>& environment, const std::string& entry)
{
    return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

bool names_variable(const std::vector<std::string>& environment, const std::string& name)
{
    return std::any_of(environment.begin(), environment.end(),
        [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
}

const std::vector<std::string> scrubbed = {
    "PYTHONHOME", "PYTHONPATH", "PYTHONSTARTUP", "PYTHONEXECUTABLE", "NODE_OPTIONS", "NODE_PATH", "VIRTUAL_ENV",
};

} // namespace

TEST(EngineCommand, ProgramThenPrefixThenOwnArguments)
{
    platform::Command command = build_engine_command(sample_launch(), { "--json", "ui", "--no-browser" });
    EXPECT_EQ(command.program, "/opt/rt/python/bin/python3");
    EXPECT_EQ(command.args, (std::vector<std::string> { "-m", "kestrum_cli", "--json", "ui", "--no-browser" }));
    EXPECT_EQ(command.env_set, sample_launch().env);
    std::vector<std::string> removed = command.env_remove;
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = scrubbed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
}

TEST(EngineCommand, EmptyPrefixLeavesOnlyOwnArguments)
{
    EngineLaunch launch = sample_launch();
    launch.args.clear();
    EXPECT_EQ(build_engine_command(launch, { "a" }).args, std::vector<std::string> { "a" });
}

TEST(EngineCommand, ChildEnvironmentIsScrubbedThenExtendedInOrder)
{
    EnvGuard env;
    for (const auto& name : scrubbed)
        env.set(name, "from-the-shell");
    env.set("KESTRUM_UNRELATED", "kept");
    env.set("PYTHONUTF8", "0");

    EngineLaunch launch = sample_launch();
    launch.env.emplace_back("NODE_PATH", "set-by-the-record"); // settings come after the removals
    auto environment = child_environment(build_engine_command(launch, {}));

    for (const auto& name : scrubbed) {
        if (name != "NODE_PATH") {
            EXPECT_FALSE(names_variable(environment, name)) << name;
        }
    }
    EXPECT_TRUE(has_entry(environment, "NODE_PATH=set-by-the-record"));
    EXPECT_TRUE(has_entry(environment, "KESTRUM_UNRELATED=kept"));
    EXPECT_TRUE(has_entry(environment, "PATH=/opt/rt/node:/usr/bin"));
    // The later of two pairs for one name wins.
    EXPECT_TRUE(has_entry(environment, "PYTHONUTF8=again"));
    EXPECT_FALSE(has_entry(environment, "PYTHONUTF8=1"));
    EXPECT_FALSE(has_entry(environment, "PYTHONUTF8=0"));
}

TEST(WarmUpCommand, RunsTheImportCheckWithoutPrefixOrScrub)
{
    EnvGuard env;
    env.set("PYTHONHOME", "from-the-shell");
    platform::Command command = build_warm_up_command(sample_launch());
    EXPECT_EQ(command.program, "/opt/rt/python/bin/python3");
    EXPECT_EQ(command.args,
        (std::vector<std::string> { "-c", "import kestrum_engine.cad, kestrum_engine.geometry, cadquery" }));
    EXPECT_TRUE(command.env_remove.empty());
    EXPECT_EQ(command.env_set, sample_launch().env);
    EXPECT_TRUE(has_entry(child_environment(std::move(command)), "PYTHONHOME=from-the-shell"));
}
