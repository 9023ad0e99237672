#include "engine/runtime_discovery.h"

#include "engine_test_support.h"
#include "log/log.h"
#include "support/isolated_home.h"

#include <gtest/gtest.h>

using namespace kestrum_desktop;
using namespace engine_test;

namespace {

const std::string incomplete = "内置运行时不完整：";
const std::string nothing_found = "没有找到内置运行时，也没有找到 kestrum 命令。请重新安装 Kestrum。";

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

const EnvPairs base_pairs = {
    { "KESTRUM_AGENT_NAME", "desktop" },
    { "PYTHONUTF8", "1" },
    { "PYTHONIOENCODING", "utf-8" },
    { "PYTHONUNBUFFERED", "1" },
};

// Every test starts from a known environment: no runtime variable, no
// AppImage, a home without commands, and the program installed at
// <root>/app/bin, so its resource directory is <root>/app/lib/Kestrum.
class Discovery : public testing::Test {
protected:
    void SetUp() override
    {
        env.unset("KESTRUM_RUNTIME");
        env.unset("APPDIR");
        env.set("HOME", (root.path() / "home").string());
        env.set("PATH", (root.path() / "empty").string());
        fs::create_directories(root.path() / "empty");
        fs::create_directories(root.path() / "app/bin");
    }

    LaunchDiscovery discover()
    {
        return discover_launch(log_path, paths);
    }

    EngineLaunch discover_ok()
    {
        LaunchDiscovery found = discover();
        if (auto* failure = std::get_if<DiscoveryFailure>(&found)) {
            ADD_FAILURE() << "discovery failed: " << failure->message;
            return {};
        }
        return std::get<EngineLaunch>(found);
    }

    std::string discover_failure()
    {
        LaunchDiscovery found = discover();
        if (auto* failure = std::get_if<DiscoveryFailure>(&found))
            return failure->message;
        return "<found " + std::get<EngineLaunch>(found).program.string() + ">";
    }

    std::string value_of(const EngineLaunch& launch, const std::string& name)
    {
        for (const auto& [key, value] : launch.env)
            if (key == name)
                return value;
        return "<unset>";
    }

    fs::path resource_runtime() { return root.path() / "app/lib/Kestrum/runtime"; }

    TempDir root;
    EnvGuard env;
    fs::path log_path = "/somewhere/desktop.log";
    platform::PathService paths = path_service_with_executable(root.path() / "app/bin/kestrum-desktop");
};

TEST_F(Discovery, RuntimeVariableGivesTheBuiltInRecord)
{
    fs::path runtime = root.path() / "rt";
    make_fake_runtime(runtime);
    env.set("KESTRUM_RUNTIME", runtime.string());
    env.set("PATH", "/usr/bin:/bin");

    EngineLaunch launch = discover_ok();
    EXPECT_EQ(launch.program, runtime / "python/bin/python3");
    EXPECT_EQ(launch.args, (std::vector<std::string> { "-m", "kestrum_cli" }));
    EXPECT_EQ(launch.log_path, log_path);
    EXPECT_TRUE(launch.builtin);

    EnvPairs expected = base_pairs;
    expected.emplace_back("PATH", runtime.string() + "/node:" + runtime.string() + "/python/bin:/usr/bin:/bin");
    expected.emplace_back("KR_NODE", runtime.string() + "/node/node");
    expected.emplace_back("KESTRUM_AGENTS_DIR", runtime.string() + "/agents");
    expected.emplace_back("PYTHONDONTWRITEBYTECODE", "1");
    expected.emplace_back("PYTHONNOUSERSITE", "1");
    EXPECT_EQ(launch.env, expected);
}

TEST_F(Discovery, RuntimeVariableWithoutNodeFailsEvenWithACommandOnThePath)
{
    fs::path runtime = root.path() / "rt";
    install_fake_engine(runtime / "python/bin/python3");
    install_fake_engine(root.path() / "bin/kestrum");
    env.set("PATH", (root.path() / "bin").string());
    env.set("KESTRUM_RUNTIME", runtime.string());
    EXPECT_EQ(discover_failure(), incomplete + runtime.string());
}

TEST_F(Discovery, RuntimeVariableWithoutInterpreterFails)
{
    fs::path runtime = root.path() / "rt";
    write_file(runtime / "node/node", "", fs::perms(0755));
    env.set("KESTRUM_RUNTIME", runtime.string());
    EXPECT_EQ(discover_failure(), incomplete + runtime.string());
}

TEST_F(Discovery, EmptyRuntimeVariableStillCounts)
{
    install_fake_engine(root.path() / "bin/kestrum");
    env.set("PATH", (root.path() / "bin").string());
    env.set("KESTRUM_RUNTIME", "");
    EXPECT_EQ(discover_failure(), incomplete);
}

TEST_F(Discovery, RuntimeFilesMustBeRegularFilesOnceLinksAreFollowed)
{
    fs::path runtime = root.path() / "rt";
    make_fake_runtime(runtime);
    env.set("KESTRUM_RUNTIME", runtime.string());

    // A link to a regular file counts.
    fs::rename(runtime / "node/node", root.path() / "real-node");
    fs::create_symlink(root.path() / "real-node", runtime / "node/node");
    EXPECT_TRUE(discover_ok().builtin);

    // A dangling link does not.
    fs::remove(root.path() / "real-node");
    EXPECT_EQ(discover_failure(), incomplete + runtime.string());

    // Nor does a folder.
    fs::remove(runtime / "node/node");
    fs::create_directories(runtime / "node/node");
    EXPECT_EQ(discover_failure(), incomplete + runtime.string());
}

TEST_F(Discovery, BuiltInSearchPathKeepsTheShellEntriesAsTheyAre)
{
    fs::path runtime = root.path() / "rt";
    make_fake_runtime(runtime);
    env.set("KESTRUM_RUNTIME", runtime.string());
    const std::string own = runtime.string() + "/node:" + runtime.string() + "/python/bin";

    struct Case {
        std::optional<std::string> shell_path;
        std::string expected;
    };
    for (const Case& c : {
             Case { std::nullopt, own },
             Case { "", own + ":" },
             Case { "/a::/b", own + ":/a::/b" },
             Case { ":/a:", own + "::/a:" },
             Case { "relative/bin", own + ":relative/bin" },
         }) {
        if (c.shell_path)
            env.set("PATH", *c.shell_path);
        else
            env.unset("PATH");
        EXPECT_EQ(value_of(discover_ok(), "PATH"), c.expected) << c.shell_path.value_or("<unset>");
    }
}

TEST_F(Discovery, RuntimeDirectoryWithASeparatorCannotGoOnTheSearchPath)
{
    fs::path runtime = root.path() / "run:time";
    make_fake_runtime(runtime);
    env.set("KESTRUM_RUNTIME", runtime.string());
    EXPECT_EQ(discover_failure(), "path segment contains separator `:`");
}

// A runtime in a folder named in GBK ("运行时" as a Chinese system of old
// would write it): the engine gets paths that exist; only the card's text is
// lossy.
TEST_F(Discovery, PathsThatAreNotUtf8GoToTheEngineAsTheirBytes)
{
    const std::string gbk = "r-\xD4\xCB\xD0\xD0\xCA\xB1";
    fs::path runtime = root.path() / gbk;
    make_fake_runtime(runtime);
    env.set("KESTRUM_RUNTIME", runtime.string());
    env.set("PATH", (root.path() / (gbk + "-bin")).string());
    EngineLaunch launch = discover_ok();
    const std::string bytes = runtime.string();
    EXPECT_EQ(launch.program, runtime / "python/bin/python3");
    EXPECT_EQ(value_of(launch, "KR_NODE"), bytes + "/node/node");
    EXPECT_TRUE(fs::exists(value_of(launch, "KR_NODE")));
    EXPECT_EQ(value_of(launch, "KESTRUM_AGENTS_DIR"), bytes + "/agents");
    EXPECT_EQ(value_of(launch, "PATH"), bytes + "/node:" + bytes + "/python/bin:" + (root.path() / (gbk + "-bin")).string());
    // The failure text on the card is text: there the bytes that are not
    // UTF-8 become U+FFFD.
    const std::string text = kestrum_desktop::path_to_text(runtime);
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);
    fs::remove(runtime / "node/node");
    EXPECT_EQ(discover_failure(), incomplete + text);
}

TEST_F(Discovery, ResourceRuntimeIsUsedWhenItHasAnInterpreter)
{
    make_fake_runtime(resource_runtime());
    install_fake_engine(root.path() / "bin/kestrum");
    env.set("PATH", (root.path() / "bin").string());

    EngineLaunch launch = discover_ok();
    fs::path canonical_runtime = fs::canonical(root.path() / "app/lib/Kestrum") / "runtime";
    EXPECT_TRUE(launch.builtin);
    EXPECT_EQ(launch.program, canonical_runtime / "python/bin/python3");
    EXPECT_EQ(value_of(launch, "KR_NODE"), (canonical_runtime / "node/node").string());
}

TEST_F(Discovery, ResourceRuntimeWithoutNodeFailsWithoutTryingTheSearchPath)
{
    install_fake_engine(resource_runtime() / "python/bin/python3");
    install_fake_engine(root.path() / "bin/kestrum");
    env.set("PATH", (root.path() / "bin").string());
    fs::path canonical_runtime = fs::canonical(root.path() / "app/lib/Kestrum") / "runtime";
    EXPECT_EQ(discover_failure(), incomplete + canonical_runtime.string());
}

TEST_F(Discovery, ResourceRuntimeWithoutInterpreterIsIgnored)
{
    write_file(resource_runtime() / "node/node", "", fs::perms(0755));
    fs::create_directories(resource_runtime() / "python/bin/python3"); // a folder is no interpreter
    install_fake_engine(root.path() / "bin/kestrum");
    env.set("PATH", (root.path() / "bin").string());

    EngineLaunch launch = discover_ok();
    EXPECT_FALSE(launch.builtin);
    EXPECT_EQ(launch.program, root.path() / "bin/kestrum");
}

TEST_F(Discovery, InstalledCommandGivesTheSearchPathRecord)
{
    install_fake_engine(root.path() / "bin/kestrum");
    env.set("PATH", (root.path() / "bin").string());

    EngineLaunch launch = discover_ok();
    EXPECT_EQ(launch.program, root.path() / "bin/kestrum");
    EXPECT_TRUE(launch.args.empty());
    EXPECT_EQ(launch.env, base_pairs);
    EXPECT_EQ(launch.log_path, log_path);
    EXPECT_FALSE(launch.builtin);
}

TEST_F(Discovery, SearchPathTakesTheFirstRegularFileInOrder)
{
    // first: "kestrum" is a folder, passed over; second: a regular file
    // without the execute permission, which still wins; third: a proper one.
    fs::create_directories(root.path() / "first/kestrum");
    write_file(root.path() / "second/kestrum", "#!/bin/sh\n", fs::perms(0644));
    install_fake_engine(root.path() / "third/kestrum");
    env.set("PATH", (root.path() / "missing").string() + "::" + (root.path() / "first").string() + ":"
            + (root.path() / "second").string() + ":" + (root.path() / "third").string());
    EXPECT_EQ(discover_ok().program, root.path() / "second/kestrum");
}

TEST_F(Discovery, SearchPathFollowsLinks)
{
    install_fake_engine(root.path() / "real/kestrum-1.0");
    fs::create_directories(root.path() / "bin");
    fs::create_symlink(root.path() / "real/kestrum-1.0", root.path() / "bin/kestrum");
    fs::create_symlink(root.path() / "nowhere", root.path() / "empty/kestrum"); // dangling, passed over
    env.set("PATH", (root.path() / "empty").string() + ":" + (root.path() / "bin").string());
    EXPECT_EQ(discover_ok().program, root.path() / "bin/kestrum");
}

TEST_F(Discovery, HomeLocalBinComesAfterThePath)
{
    install_fake_engine(root.path() / "home/.local/bin/kestrum");
    EXPECT_EQ(discover_ok().program, root.path() / "home/.local/bin/kestrum");

    install_fake_engine(root.path() / "bin/kestrum");
    env.set("PATH", (root.path() / "bin").string());
    EXPECT_EQ(discover_ok().program, root.path() / "bin/kestrum");

    env.unset("PATH");
    EXPECT_EQ(discover_ok().program, root.path() / "home/.local/bin/kestrum");
}

TEST_F(Discovery, NothingFound)
{
    for (const char* fixed : { "/opt/homebrew/bin/kestrum", "/usr/local/bin/kestrum" })
        if (fs::exists(fixed))
            GTEST_SKIP() << fixed << " exists on this machine";
    EXPECT_EQ(discover_failure(), nothing_found);
    env.unset("PATH");
    env.unset("HOME");
    EXPECT_EQ(discover_failure(), nothing_found);
}

// The program tests start the real program in an isolated home: a runtime
// installed on the machine meanwhile (a package test puts one in
// /usr/lib/Kestrum for a while) must not take the place of their engine.
TEST(IsolatedHomeDiscovery, TheBuiltInRuntimeIsLookedForInsideTheHome)
{
    IsolatedHome home;
    platform::PathService paths = path_service_with_executable(home.root() / "app/bin/kestrum-desktop");
    std::optional<fs::path> resources = paths.resource_dir();
    ASSERT_TRUE(resources.has_value());
    EXPECT_EQ(resources->string().rfind(home.root().string() + "/", 0), 0u) << *resources;

    install_fake_engine(home.bin() / "kestrum");
    LaunchDiscovery found = discover_launch(home.log_path(), paths);
    ASSERT_TRUE(std::holds_alternative<EngineLaunch>(found)) << std::get<DiscoveryFailure>(found).message;
    EXPECT_EQ(std::get<EngineLaunch>(found).program, home.bin() / "kestrum");
}

} // namespace
