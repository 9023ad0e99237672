#include "log/log.h"

#include "platform/desktop_opener.h"
#include "shell/open_log_folder.h"
#include "shell/shell.h"

#include "support/env_guard.h"
#include "support/proc_reading.h"
#include "support/stub_opener.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace fs = std::filesystem;
using kestrum_desktop::open_log_folder;
using platform::open_with_desktop;
using test_support::TempDir;

namespace {

using Calls = std::vector<std::vector<std::string>>;

// The desktop opener is the stand-in `xdg-open`, which notes the arguments
// of each call.
class StubOpener : public ::testing::Test {
protected:
    // Waits for `count` recorded calls, then for the openers to be reaped.
    Calls await_calls(size_t count)
    {
        EXPECT_TRUE(test_support::wait_until([&] { return opener_.calls().size() >= count; })) << "opener never ran";
        EXPECT_TRUE(test_support::wait_until([] { return !test_support::has_zombie_children(); })) << "opener left a zombie";
        return opener_.argument_lists();
    }

    TempDir dir_;
    test_support::StubOpener opener_;
};

} // namespace

TEST_F(StubOpener, PassesTargetAsTheOnlyArgument)
{
    open_with_desktop("/home/user/a folder/with \"quotes\" and 中文");
    EXPECT_EQ(await_calls(1), (Calls { { "/home/user/a folder/with \"quotes\" and 中文" } }));
}

TEST_F(StubOpener, AddressIsPassedUnchanged)
{
    open_with_desktop("https://example.com/a?b=c&d=e#f");
    EXPECT_EQ(await_calls(1), (Calls { { "https://example.com/a?b=c&d=e#f" } }));
}

TEST_F(StubOpener, ReturnsWithoutWaitingForTheOpener)
{
    // An opener that stays, placed before the fixture's on PATH.
    test_support::StubOpener lingering(std::chrono::seconds(30));
    open_with_desktop("/tmp");

    ASSERT_TRUE(test_support::wait_until([&] { return lingering.calls().size() == 1; }));
    std::vector<test_support::ProcessStat> openers = test_support::children_of();
    ASSERT_EQ(openers.size(), 1u);
    EXPECT_EQ(openers[0].pid, lingering.calls()[0].pid);
    EXPECT_TRUE(test_support::process_running(openers[0].pid)) << "the opener lingers, so nobody could have waited for it";
    ::kill(openers[0].pid, SIGKILL); // still running, so not yet reaped by anyone
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::child_gone(openers[0].pid); }));
}

TEST(DesktopOpener, MissingOpenerIsIgnored)
{
    TempDir empty;
    test_support::EnvGuard env;
    env.set("PATH", empty.path().string());
    open_with_desktop("/tmp");
    EXPECT_TRUE(test_support::children_of().empty());
}

TEST_F(StubOpener, LogFolderIsNotOpenedBeforeTheLogIsOpen)
{
    kestrum_desktop::Shell shell;
    open_log_folder(shell);
    // A later call proves that the stub works and gives a first call time to land.
    open_with_desktop("control");
    EXPECT_EQ(await_calls(1), (Calls { { "control" } }));
}

TEST_F(StubOpener, LogFolderOpensTheParentOfTheLogFile)
{
    struct Case {
        fs::path log_path;
        std::string opened;
    } cases[] = {
        { dir_ / "log folder/desktop.log", (dir_ / "log folder").string() },
        // The opener gets the folder's bytes, a name in GBK included.
        { dir_ / "bad\xFF/kestrum-desktop.log", (dir_ / "bad").string() + "\xFF" },
        { dir_ / "\xC8\xD5\xD6\xBE/desktop.log", (dir_ / "\xC8\xD5\xD6\xBE").string() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        opener_.forget_calls();

        kestrum_desktop::Shell shell;
        kestrum_desktop::EngineLaunch launch;
        launch.log_path = c.log_path;
        shell.launch.replace(launch);
        open_log_folder(shell);
        EXPECT_EQ(await_calls(1), (Calls { { c.opened } }));
    }
}
