#include "log/log.h"

#include "../platform/child_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using kestrum_desktop::settle_log_path;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

constexpr std::uintmax_t rotation_limit = 4'194'304;

platform::PathService app_paths()
{
    return platform::PathService("app.kestrum.desktop", "Kestrum");
}

fs::path password_db_home()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

// Removes what a test created below an existing folder, and nothing that
// was there before.
class CreatedBelow {
public:
    explicit CreatedBelow(const fs::path& deepest)
    {
        for (fs::path folder = deepest; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path())
            if (!fs::exists(folder))
                first_missing_ = folder;
    }
    ~CreatedBelow()
    {
        std::error_code ignored;
        if (!first_missing_.empty())
            fs::remove_all(first_missing_, ignored);
    }
    CreatedBelow(const CreatedBelow&) = delete;
    CreatedBelow& operator=(const CreatedBelow&) = delete;

private:
    fs::path first_missing_;
};

// Runs settle_log_path in a forked child that has no HOME and a user id with
// no password entry, so no home directory can be found at all. Gives the
// settled path, or nothing when this cannot be arranged.
// A user id without a password entry, or 0 when none is free.
uid_t homeless_uid()
{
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

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        if (::setgid(homeless) != 0 || ::setuid(homeless) != 0)
            ::_exit(1);
        std::string path = settle_log_path(app_paths()).string();
        ssize_t written = ::write(ends[1], path.data(), path.size());
        ::_exit(written == static_cast<ssize_t>(path.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        path.append(buffer, static_cast<size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return path;
}

} // namespace

TEST(LogLocation, FollowsDataDirectoryAndHome)
{
    TempDir dir;
    const fs::path xdg = dir / "xdg";
    const fs::path home = dir / "home";
    const fs::path pw_home = password_db_home();
    ASSERT_FALSE(pw_home.empty());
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
        { "empty HOME", std::nullopt, "", pw_home / ".local/share" / tail },
        { "no HOME, relative data home", "relative/share", std::nullopt, pw_home / ".local/share" / tail },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        c.xdg_data_home ? env.set("XDG_DATA_HOME", *c.xdg_data_home) : env.unset("XDG_DATA_HOME");
        c.home ? env.set("HOME", *c.home) : env.unset("HOME");
        CreatedBelow cleanup(c.expected.parent_path());

        fs::path settled = settle_log_path(app_paths());
        EXPECT_EQ(settled, c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected.parent_path())) << "folder was not created";
        EXPECT_FALSE(fs::exists(settled)) << "settling must not create the file";
    }
}

TEST(LogLocation, FallsBackToTemporaryDirectoryWithoutAnyHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on a user id without a password entry";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path tmpdir = dir / "made" / "tmp";

    EnvGuard env;
    env.unset("HOME");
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
    test_support::write_file(dir / "kestrum-desktop.log", "x", 0600);
    fs::resize_file(dir / "kestrum-desktop.log", rotation_limit + 1);
    ASSERT_EQ(::chown((dir / "kestrum-desktop.log").c_str(), homeless_uid(), homeless_uid()), 0);

    EnvGuard env;
    env.unset("HOME");
    env.unset("XDG_DATA_HOME");
    env.set("TMPDIR", dir.path().string());
    EXPECT_EQ(settle_without_any_home(), (dir / "kestrum-desktop.log").string());
    EXPECT_FALSE(fs::exists(dir / "kestrum-desktop.log"));
    ASSERT_TRUE(fs::exists(dir / "kestrum-desktop.log.old"));
    EXPECT_EQ(fs::file_size(dir / "kestrum-desktop.log.old"), rotation_limit + 1);
}

class LogRotation : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_.set("XDG_DATA_HOME", dir_.path().string());
        fs::create_directories(logs_);
    }
    void make_log(const fs::path& path, std::uintmax_t size)
    {
        test_support::write_file(path, "first bytes\n");
        fs::resize_file(path, size);
    }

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
    EXPECT_EQ(fs::file_size(old_), rotation_limit + 1);
    EXPECT_EQ(test_support::read_file(old_).substr(0, 12), "first bytes\n");

    kestrum_desktop::write_log_line(log_, "fresh");
    std::string content = test_support::read_file(log_);
    EXPECT_EQ(content.substr(0, 9), "[desktop ");
    EXPECT_EQ(content.substr(content.size() - 8), "] fresh\n");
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
        mode_t previous = ::umask(c.umask);
        fs::path settled = settle_log_path(app_paths());
        kestrum_desktop::write_log_line(settled, "line");
        ::umask(previous);

        EXPECT_EQ(fs::status(dir / "data").permissions(), c.folder);
        EXPECT_EQ(fs::status(settled.parent_path()).permissions(), c.folder);
        EXPECT_EQ(fs::status(settled).permissions(), c.file);
    }
}
