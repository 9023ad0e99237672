#include "log/log.h"

#include "platform/desktop_opener.h"
#include "shell/open_log_folder.h"
#include "shell/shell.h"

#include "../platform/child_test_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using kestrum_desktop::open_log_folder;
using platform::open_with_desktop;
using test_support::TempDir;

namespace {

// An `xdg-open` on a private PATH that records each call (its argument count,
// then one argument per line) in a file of its own.
class StubOpener : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bin_);
        fs::create_directories(calls_);
        const std::string calls = calls_.string();
        test_support::write_file(bin_ / "xdg-open",
            "#!/bin/sh\n"
            "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + calls + "/.call.$$'\n"
            "mv '" + calls + "/.call.$$' '" + calls + "/call.$$'\n",
            0755);
        env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(calls_))
            if (item.path().filename().string().rfind("call.", 0) == 0)
                found.push_back(test_support::read_file(item.path()));
        return found;
    }

    // Waits for `count` recorded calls, then for the openers to be reaped.
    std::vector<std::string> await_calls(size_t count)
    {
        EXPECT_TRUE(test_support::eventually([&] { return calls().size() >= count; })) << "opener never ran";
        EXPECT_TRUE(test_support::eventually([] { return !test_support::has_zombie_children(); })) << "opener left a zombie";
        return calls();
    }

    TempDir dir_;
    fs::path bin_ = dir_ / "bin";
    fs::path calls_ = dir_ / "calls";
    test_support::EnvGuard env_;
};

} // namespace

TEST_F(StubOpener, PassesTargetAsTheOnlyArgument)
{
    open_with_desktop("/home/user/a folder/with \"quotes\" and 中文");
    EXPECT_EQ(await_calls(1), std::vector<std::string> { "1\n/home/user/a folder/with \"quotes\" and 中文\n" });
}

TEST_F(StubOpener, AddressIsPassedUnchanged)
{
    open_with_desktop("https://example.com/a?b=c&d=e#f");
    EXPECT_EQ(await_calls(1), std::vector<std::string> { "1\nhttps://example.com/a?b=c&d=e#f\n" });
}

TEST_F(StubOpener, ReturnsWithoutWaitingForTheOpener)
{
    test_support::write_file(bin_ / "xdg-open", "#!/bin/sh\nexec sleep 30\n", 0755);
    auto started = std::chrono::steady_clock::now();
    open_with_desktop("/tmp");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    std::vector<test_support::ProcessEntry> openers = test_support::children_of_this_process();
    ASSERT_EQ(openers.size(), 1u);
    ::kill(openers[0].pid, SIGKILL); // still running, so not yet reaped by anyone
    EXPECT_TRUE(test_support::eventually([&] { return test_support::child_gone(openers[0].pid); }));
}

TEST(DesktopOpener, MissingOpenerIsIgnored)
{
    TempDir empty;
    test_support::EnvGuard env;
    env.set("PATH", empty.path().string());
    open_with_desktop("/tmp");
    EXPECT_TRUE(test_support::children_of_this_process().empty());
}

TEST_F(StubOpener, LogFolderIsNotOpenedBeforeTheLogIsOpen)
{
    kestrum_desktop::Shell shell;
    open_log_folder(shell);
    // A later call proves that the stub works and gives a first call time to land.
    open_with_desktop("control");
    EXPECT_EQ(await_calls(1), std::vector<std::string> { "1\ncontrol\n" });
}

TEST_F(StubOpener, LogFolderOpensTheParentOfTheLogFile)
{
    struct Case {
        fs::path log_path;
        std::string opened;
    } cases[] = {
        { dir_ / "log folder/desktop.log", (dir_ / "log folder").string() },
        { dir_ / "bad\xFF/kestrum-desktop.log", (dir_ / "bad").string() + "\xEF\xBF\xBD" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        for (const auto& item : fs::directory_iterator(calls_))
            fs::remove(item.path());

        kestrum_desktop::Shell shell;
        kestrum_desktop::EngineLaunch launch;
        launch.log_path = c.log_path;
        shell.launch.replace(launch);
        open_log_folder(shell);
        EXPECT_EQ(await_calls(1), std::vector<std::string> { "1\n" + c.opened + "\n" });
    }
}
