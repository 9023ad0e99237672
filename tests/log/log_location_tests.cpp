/*
 * Checks which path settle_log_path picks from XDG_DATA_HOME, HOME, the password database and
 * TMPDIR, and what it leaves on disk: the folder made, no log file created, and an oversized log
 * moved to its old name. Plain cases set the environment and call it in this process. Cases that
 * need another user id or a covered home folder run in a forked child, since neither change could
 * be undone here, and the child's answer comes back as a string. Those cases skip when the machine
 * does not allow the setup.
 */
#include "log/log.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <variant>

namespace fs = std::filesystem;
using kestrum_desktop::settle_log_path;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

// 4 * 1024 * 1024 bytes. The limit itself is still allowed: a log of 4,194,304 bytes stays, one of
// 4,194,305 is moved aside.
constexpr std::uintmax_t rotation_limit = 4'194'304;

platform::PathService app_paths()
{
    return platform::PathService("app.kestrum.desktop", "Kestrum");
}

fs::path password_db_home()
{
    // The entry lies in static storage that a later getpwuid call may overwrite, so the folder is
    // copied into a path at once. An empty path means no entry or no folder.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

// Runs settle_log_path in a forked child that has no HOME and a user id with
// no password entry, so no home directory can be found at all. Gives the
// settled path, or nothing when this cannot be arranged.
// A user id without a password entry, or 0 when none is free.
uid_t homeless_uid()
{
    // Tries 61000 to 61199. Zero can stand for "none free" because it lies outside this range.
    for (uid_t candidate = 61000; candidate < 61200; ++candidate)
        if (!::getpwuid(candidate))
            return candidate;
    return 0;
}

std::optional<std::string> settle_without_any_home()
{
    uid_t homeless = homeless_uid();
    if (!homeless)
        return std::nullopt;
    // The fork is needed because a process that gives up root with setuid cannot take it back,
    // which would break the tests that run after this one.
    return test_support::answer_from_child([homeless]() -> std::optional<std::string> {
        // The group goes first: once setuid has dropped root, setgid to a foreign group would be
        // refused.
        if (::setgid(homeless) != 0 || ::setuid(homeless) != 0)
            return std::nullopt;
        return settle_log_path(app_paths()).string();
    });
}

bool write_proc_file(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The text must go in with a single write, as the kernel accepts an id map only once and
    // whole. A short count is therefore a failure, not something to continue.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Gives this process a mount namespace of its own whose mounts reach no
// other process; without the right to make one, inside a user namespace
// that keeps the user and group ids.
bool enter_private_mount_namespace()
{
    // Both ids are read before unshare. Inside a new user namespace without a map they would read
    // as the overflow id, and the maps below would name the wrong user.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // Order matters: an unprivileged process may write gid_map only after setgroups is denied.
        // A map line holds the id inside, the id outside and a count, so user 1000 writes "1000
        // 1000 1" and keeps its own id.
        if (!write_proc_file("/proc/self/setgroups", "deny")
            || !write_proc_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !write_proc_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    // A new namespace starts with a copy of the existing mounts, which may still pass changes on
    // to their peers. Making the whole tree private, submounts included, keeps the later bind
    // mount from showing up outside.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// What settling did in a home of its own.
struct SettledInStandIn {
    // The path the child was given. folder_made and file_before are looked up at the expected
    // place, file_after at this path.
    fs::path settled;
    bool folder_made = false;
    bool file_before = false;
    bool file_after = false;
};

// Shares the answer string with real findings. Those begin with three digits, so the two cannot be
// mistaken for each other.
constexpr const char* no_private_home = "no private home";

// Runs settle_log_path in a forked child in which `stand_in` covers the
// password database's home folder of this user, so that the fallback to that
// folder can be watched without touching the real one. `expected` is where
// the log should go. Gives the child's findings; no_private_home when the
// child could not cover the folder; nothing when the child failed.
std::variant<SettledInStandIn, std::string> settle_with_stand_in_home(const fs::path& stand_in, const fs::path& expected)
{
    test_support::write_file(stand_in / "stand-in", "");
    auto answer = test_support::answer_from_child([&]() -> std::optional<std::string> {
        const fs::path home = password_db_home();
        // The order of these checks protects the real home: the bind mount is tried only once the
        // mount namespace is private, and settling runs only once the marker is visible.
        if (home.empty() || !fs::is_directory(home) || !enter_private_mount_namespace()
            || ::mount(stand_in.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0
            || !fs::exists(home / "stand-in"))
            return std::string(no_private_home);
        const bool before = fs::exists(expected);
        const fs::path settled = settle_log_path(app_paths());
        // Three flags as '0' or '1', then the path. "100/home/u/x.log" means the folder exists,
        // there was no file before and there is none after settling.
        return std::string { char('0' + fs::is_directory(expected.parent_path())), char('0' + before),
                   char('0' + fs::exists(settled)) }
            + settled.string();
    });
    // Worded differently from no_private_home, so that the caller fails the test here instead of
    // skipping it.
    if (!answer)
        return std::string("the child failed");
    if (*answer == no_private_home)
        return *answer;
    // Undoes the packing: the path starts at index 3, after the three flags.
    return SettledInStandIn { answer->substr(3), (*answer)[0] == '1', (*answer)[1] == '1', (*answer)[2] == '1' };
}

} // namespace

TEST(LogLocation, FollowsDataDirectoryAndHome)
{
    TempDir dir;
    const fs::path xdg = dir / "xdg";
    const fs::path home = dir / "home";
    const fs::path tail = fs::path("app.kestrum.desktop") / "logs" / "desktop.log";

    struct Case {
        const char* name;
        std::optional<std::string> xdg_data_home;
        std::optional<std::string> home;
        fs::path expected;
    } cases[] = {
        { "absolute data home", xdg.string(), home.string(), xdg / tail },
        { "absolute data home without HOME", xdg.string(), std::nullopt, xdg / tail },
        { "relative data home", "relative/share", home.string(), home / ".local/share" / tail },
        { "empty data home", "", home.string(), home / ".local/share" / tail },
        { "no data home", std::nullopt, home.string(), home / ".local/share" / tail },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        env.assign("XDG_DATA_HOME", c.xdg_data_home);
        env.assign("HOME", c.home);
        // The cases share one TempDir, so presence is compared before and after each call instead
        // of assuming an empty folder.
        const bool existed = fs::exists(c.expected);

        fs::path settled = settle_log_path(app_paths());
        EXPECT_EQ(settled, c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected.parent_path())) << "folder was not created";
        EXPECT_EQ(fs::exists(settled), existed) << "settling must not create the file";
    }
}

// Without a usable HOME the home folder comes from the password database.
// The real one is never touched: a folder of the test's own stands in for it.
TEST(LogLocation, FallsBackToThePasswordDatabaseHome)
{
    const fs::path pw_home = password_db_home();
    ASSERT_FALSE(pw_home.empty());
    const fs::path expected = pw_home / ".local/share/app.kestrum.desktop/logs/desktop.log";

    struct Case {
        const char* name;
        std::optional<std::string> xdg_data_home;
        std::optional<std::string> home;
    } cases[] = {
        { "empty HOME", std::nullopt, "" },
        { "no HOME, relative data home", "relative/share", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir stand_in;
        EnvGuard env;
        env.assign("XDG_DATA_HOME", c.xdg_data_home);
        env.assign("HOME", c.home);

        auto result = settle_with_stand_in_home(stand_in.path(), expected);
        if (auto* problem = std::get_if<std::string>(&result)) {
            // Only a missing mount namespace is a reason to skip, and the skip ends the whole
            // test, not just this case. Any other text means the child broke.
            if (*problem == no_private_home)
                GTEST_SKIP() << "no mount namespace of its own here to cover " << pw_home << " with";
            FAIL() << *problem;
        }
        const auto& settled = std::get<SettledInStandIn>(result);
        EXPECT_EQ(settled.settled, expected);
        EXPECT_TRUE(settled.folder_made) << "folder was not created";
        EXPECT_EQ(settled.file_after, settled.file_before) << "settling must not create the file";
        EXPECT_TRUE(fs::is_directory(stand_in / ".local/share/app.kestrum.desktop/logs"))
            << "the folder was not made in the stand-in home";
    }
}

TEST(LogLocation, FallsBackToTemporaryDirectoryWithoutAnyHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on a user id without a password entry";
    TempDir dir;
    // The child runs as an unprivileged user and could not create anything in a folder that only
    // root may write to.
    fs::permissions(dir.path(), fs::perms::all);
    // Two missing levels, so settling has to create the parent as well.
    const fs::path tmpdir = dir / "made" / "tmp";

    EnvGuard env;
    env.unset("HOME");
    // A relative data home does not count as usable, so with HOME gone too only the temporary
    // directory is left.
    env.set("XDG_DATA_HOME", "relative/share");

    env.set("TMPDIR", tmpdir.string());
    EXPECT_EQ(settle_without_any_home(), (tmpdir / "kestrum-desktop.log").string());
    EXPECT_TRUE(fs::is_directory(tmpdir)) << "folder was not created";

    env.unset("TMPDIR");
    EXPECT_EQ(settle_without_any_home(), std::string("/tmp/kestrum-desktop.log"));
}

TEST(LogLocation, FallbackLogRotatesToOldName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on a user id without a password entry";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    // The program's own log: it belongs to the user the program runs as.
    test_support::write_file(dir / "kestrum-desktop.log", "x", fs::perms(0600));
    // Grows the one-byte file to 4,194,305 bytes, the smallest size that is rotated.
    fs::resize_file(dir / "kestrum-desktop.log", rotation_limit + 1);
    ASSERT_EQ(::chown((dir / "kestrum-desktop.log").c_str(), homeless_uid(), homeless_uid()), 0);

    EnvGuard env;
    env.unset("HOME");
    env.unset("XDG_DATA_HOME");
    env.set("TMPDIR", dir.path().string());
    // The returned path is the normal log name although the file has just been moved away. The
    // name stays free until the next write.
    EXPECT_EQ(settle_without_any_home(), (dir / "kestrum-desktop.log").string());
    EXPECT_FALSE(fs::exists(dir / "kestrum-desktop.log"));
    ASSERT_TRUE(fs::exists(dir / "kestrum-desktop.log.old"));
    EXPECT_EQ(fs::file_size(dir / "kestrum-desktop.log.old"), rotation_limit + 1);
}

// Gives each test a data home of its own with the log folder already made, so the tests differ
// only in the size of the log and in whether an old generation exists.
class LogRotation : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_.set("XDG_DATA_HOME", dir_.path().string());
        fs::create_directories(logs_);
    }
    void make_log(const fs::path& path, std::uintmax_t size)
    {
        // The text comes first and the resize pads it with zero bytes: a size of 100 gives these
        // 12 bytes and 88 zeros. The start then identifies the file after a move.
        test_support::write_file(path, "first bytes\n");
        fs::resize_file(path, size);
    }

    // Keep this order: members are initialised from top to bottom, and each path below is built
    // from one above it.
    TempDir dir_;
    EnvGuard env_;
    fs::path logs_ = dir_ / "app.kestrum.desktop/logs";
    fs::path log_ = logs_ / "desktop.log";
    fs::path old_ = logs_ / "desktop.log.old";
};

TEST_F(LogRotation, FileAtLimitStaysAndIsAppendedTo)
{
    make_log(log_, rotation_limit);
    EXPECT_EQ(settle_log_path(app_paths()), log_);
    ASSERT_TRUE(fs::exists(log_));
    EXPECT_FALSE(fs::exists(old_));
    EXPECT_EQ(fs::file_size(log_), rotation_limit);

    kestrum_desktop::write_log_line(log_, "workbench ready");
    std::string content = test_support::read_file(log_);
    EXPECT_EQ(content.substr(0, 12), "first bytes\n");
    // The line takes the file past the limit, yet it is still at its own name with its old start:
    // the write did not move it.
    EXPECT_GT(content.size(), rotation_limit);
    EXPECT_EQ(content.substr(content.size() - 18), "] workbench ready\n");
}

TEST_F(LogRotation, FileOverLimitReplacesOldGeneration)
{
    make_log(log_, rotation_limit + 1);
    test_support::write_file(old_, "older generation\n");

    EXPECT_EQ(settle_log_path(app_paths()), log_);
    EXPECT_FALSE(fs::exists(log_));
    ASSERT_TRUE(fs::exists(old_));
    // Size and first bytes together show that the whole log replaced the earlier old generation,
    // rather than being added to it.
    EXPECT_EQ(fs::file_size(old_), rotation_limit + 1);
    EXPECT_EQ(test_support::read_file(old_).substr(0, 12), "first bytes\n");

    kestrum_desktop::write_log_line(log_, "fresh");
    std::string content = test_support::read_file(log_);
    EXPECT_EQ(content.substr(0, 9), "[desktop ");
    EXPECT_EQ(content.substr(content.size() - 8), "] fresh\n");
    // A fresh log holds just one line: with a ten-digit time stamp that is 9 + 10 + 8 = 27 bytes.
    EXPECT_LT(content.size(), 64u);
}

TEST_F(LogRotation, SmallFileIsKept)
{
    make_log(log_, 100);
    settle_log_path(app_paths());
    EXPECT_EQ(fs::file_size(log_), 100u);
    EXPECT_FALSE(fs::exists(old_));
}

TEST(LogLocationFailure, UncreatableFolderIsNotAnError)
{
    TempDir dir;
    test_support::write_file(dir / "blocker", "a file where a folder should be\n");
    EnvGuard env;
    // A regular file as data home makes creating any folder below it fail, even for root. The path
    // is still returned, and the later write drops its line.
    env.set("XDG_DATA_HOME", (dir / "blocker").string());

    fs::path settled = settle_log_path(app_paths());
    EXPECT_EQ(settled, dir / "blocker/app.kestrum.desktop/logs/desktop.log");

    kestrum_desktop::write_log_line(settled, "lost");
    EXPECT_FALSE(fs::exists(settled));
    EXPECT_EQ(test_support::read_file(dir / "blocker"), "a file where a folder should be\n");
}

TEST(LogPermissions, FoldersAndFileFollowTheUmask)
{
    struct Case {
        mode_t umask;
        fs::perms folder;
        fs::perms file;
    } cases[] = {
        { 0, fs::perms(0777), fs::perms(0666) },
        { 027, fs::perms(0750), fs::perms(0640) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        TempDir dir;
        EnvGuard env;
        env.set("XDG_DATA_HOME", (dir / "data").string());
        // The umask belongs to the whole process, so it is changed after the TempDir exists and
        // put back before the checks. Both calls must run in between, as the mode is fixed at
        // creation: 0777 without 027 is 0750, 0666 without 027 is 0640.
        mode_t previous = ::umask(c.umask);
        fs::path settled = settle_log_path(app_paths());
        kestrum_desktop::write_log_line(settled, "line");
        ::umask(previous);

        EXPECT_EQ(fs::status(dir / "data").permissions(), c.folder);
        EXPECT_EQ(fs::status(settled.parent_path()).permissions(), c.folder);
        EXPECT_EQ(fs::status(settled).permissions(), c.file);
    }
}
