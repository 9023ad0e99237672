// The real program started on the homes users have: a full disk, a home
// named in bytes that are not UTF-8, a data folder replaced by a link, and a
// cache folder that other applications share. Whatever the home, the window
// opens and closes cleanly and no helper process stays behind; the page
// processes see the application's own folders and no other application's.

#include "window/app/webkit_sandbox_tools.h"
#include "window/app/sandbox_trial.h"

#include "support/files.h"
#include "support/log_messages.h"
#include "support/proc_reading.h"
#include "support/program_driver.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x_windows.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A legacy (GBK) folder name: not UTF-8.
const std::string gbk_name = "\xd6\xf7\xc4\xbf";

bool sandbox_possible(std::string& why)
{
    auto here = window::try_sandbox(window::webkit_sandbox_tools(), 5000ms);
    why = here.reason;
    return here.usable;
}

// The processes, of any kind, whose environment names `home`: the program's
// helpers (bubblewrap, xdg-dbus-proxy, page processes) inherit it.
std::vector<std::string> processes_with_home(const fs::path& home)
{
    const std::string wanted = "HOME=" + home.string();
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit) || std::stoi(name) == ::getpid())
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0'))
            if (variable == wanted) {
                auto stat = read_process_stat(std::stoi(name));
                found.push_back(name + " " + (stat ? stat->name : "?"));
                break;
            }
    }
    return found;
}

// The "web cache moved to" lines that name a fresh private folder in `tmp`
// (the application's name, the user's id and six characters no one could
// know in advance) and give a reason that begins with `reason`.
std::size_t moved_lines(LogReader& log, const fs::path& tmp, const std::string& reason)
{
    const std::string head
        = "web cache moved to " + (tmp / "app.kestrum.desktop-").string() + std::to_string(::geteuid()) + "-";
    std::size_t found = 0;
    for (const auto& message : log.messages())
        if (message.starts_with(head) && message.size() > head.size() + 6
            && message.compare(head.size() + 6, reason.size() + 2, " (" + reason) == 0)
            ++found;
    return found;
}

class ProgramFolders : public testing::Test {
protected:
    void SetUp() override
    {
        if (!windows.connected())
            GTEST_SKIP() << "no display";
        fs::create_directories(dir / "tmp");
    }

    // What a failed start left behind is this test's (its home says so), and
    // would hold the test's output open: it goes.
    void TearDown() override
    {
        if (home_)
            for (const auto& process : processes_with_home(*home_))
                ::kill(std::stoi(process), SIGKILL);
    }

    // The variables every start here gets; `extra` on top.
    std::vector<EnvChange> env(const fs::path& home, std::vector<EnvChange> extra = {})
    {
        home_ = home;
        std::vector<EnvChange> changes { { "HOME", home.string() }, { "XDG_DATA_HOME", std::nullopt },
            { "XDG_CACHE_HOME", std::nullopt }, { "XDG_CONFIG_HOME", std::nullopt },
            { "XDG_RUNTIME_DIR", std::nullopt }, { "TMPDIR", (dir / "tmp").string() },
            { "KESTRUM_RUNTIME", KESTRUM_DEMO_RUNTIME }, { "KESTRUM_NO_SANDBOX", std::nullopt } };
        for (auto& change : extra)
            changes.push_back(std::move(change));
        return changes;
    }

    // Closes the window; the program must end with status 0 and leave no
    // process with `home` behind.
    void close_cleanly(ProgramDriver& program, const fs::path& home)
    {
        const unsigned long window = windows.wait_for_window("Kestrum", hang_limit);
        ASSERT_NE(window, 0ul) << "no window" << read_file(dir / "stderr");
        windows.close(window);
        auto status = program.wait_for_exit(hang_limit);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "wait status " << *status << "\n" << read_file(dir / "stderr");
        std::vector<std::string> left;
        wait_until([&] { return (left = processes_with_home(home)).empty(); });
        EXPECT_TRUE(left.empty()) << "left behind: " << testing::PrintToString(left);
    }

    XWindows windows;
    TempDir dir { "kestrum-folders" };
    std::optional<fs::path> home_;
};

// ---------------------------------------------------------------------------
// The page process sees the application's folders only.

TEST_F(ProgramFolders, ThePageProcessSeesNoOtherApplicationsCache)
{
    std::string why;
    if (!sandbox_possible(why))
        GTEST_SKIP() << "bubblewrap cannot build its sandbox on this machine: " << why;
    const fs::path home = dir / "home";
    const fs::path token = home / ".cache/other-app/token.txt";
    write_file(token, "another application's token\n");
    ProgramDriver program(KESTRUM_PROGRAM, env(home), dir / "stderr");

    const fs::path log_path = home / ".local/share/app.kestrum.desktop/logs/desktop.log";
    LogReader log(log_path);
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }))
        << read_file(log_path) << read_file(dir / "stderr");
    EXPECT_TRUE(log.has("page sandbox: on")) << read_file(log_path);

    // The process's own cache folder is its libraries' only: the engine
    // (below the keeper the program starts it under) gets the user's
    // environment, in which XDG_CACHE_HOME was not set.
    std::size_t engines = 0;
    for (const auto& child : descendants_of(program.pid())) {
        if (child.name.rfind("python", 0) != 0)
            continue;
        ++engines;
        std::ifstream environ(proc_dir(child.pid) + "/environ", std::ios::binary);
        for (std::string variable; std::getline(environ, variable, '\0');)
            EXPECT_FALSE(variable.starts_with("XDG_CACHE_HOME=")) << variable;
    }
    EXPECT_GE(engines, 1u) << "no engine below the program";

    const auto pages = page_processes_of(program.pid());
    ASSERT_FALSE(pages.empty());
    for (pid_t page : pages) {
        SCOPED_TRACE("page process " + std::to_string(page));
        const fs::path root = proc_dir(page) + "/root";
        ASSERT_TRUE(fs::exists(root / "usr/lib")) << "its files cannot be seen from here";
        EXPECT_FALSE(fs::exists(root / token.relative_path()));
        EXPECT_FALSE(fs::exists(root / (home / ".cache/other-app").relative_path()));
        // Below the home, only the application's own folders are mounted.
        const std::string mounts = read_file(proc_dir(page) + "/mountinfo");
        std::istringstream lines(mounts);
        std::vector<std::string> under_home;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string id, parent, device, source, target;
            fields >> id >> parent >> device >> source >> target;
            if (target.starts_with(home.string()))
                under_home.push_back(target);
        }
        EXPECT_FALSE(under_home.empty()) << mounts;
        for (const auto& target : under_home) {
            const bool own = target.starts_with((home / ".cache/app.kestrum.desktop").string())
                || target.starts_with((home / ".local/share/app.kestrum.desktop").string());
            EXPECT_TRUE(own) << target << " is mounted in the page process\n" << mounts;
        }
    }
    close_cleanly(program, home);
}

// ---------------------------------------------------------------------------
// A full disk: a small tmpfs filled to the last byte, mounted in a mount
// namespace of the program's own, so that nothing of it outlives the test.

// Runs `program` with a filled 3 MiB tmpfs at `mount_point`, in which
// `folders` are made first. Needs the right to mount (root, as in CI).
fs::path full_disk_starter(const fs::path& dir, const fs::path& mount_point, const std::vector<fs::path>& folders,
    const fs::path& program)
{
    std::string make;
    for (const auto& folder : folders)
        make += " '" + folder.string() + "'";
    const fs::path script = dir / "start-on-full-disk";
    write_file(script,
        "#!/bin/sh\n"
        "exec unshare --mount --propagation private /bin/sh -c '"
        "mount -t tmpfs -o size=3m kestrum-full \"$0\" || exit 77; mkdir -p \"$@\" || exit 77; "
        "dd if=/dev/zero of=\"$0/filler\" bs=64k 2>/dev/null; exec \""
            + program.string() + "\"' '" + mount_point.string() + "'" + make + "\n",
        fs::perms(0755));
    return script;
}

bool can_mount_a_full_disk(const fs::path& dir)
{
    fs::create_directories(dir / "trial");
    const std::string trial = "unshare --mount --propagation private /bin/sh -c 'mount -t tmpfs -o size=3m kestrum-trial "
        + (dir / "trial").string() + "' >/dev/null 2>&1";
    return std::system(trial.c_str()) == 0;
}

struct FullDiskRow {
    const char* name;
    bool home_on_it;  // else only the cache folder is
};

void PrintTo(const FullDiskRow& row, std::ostream* out) { *out << row.name; }

class FullDisk : public ProgramFolders, public testing::WithParamInterface<FullDiskRow> {};

TEST_P(FullDisk, TheWindowOpensAndNoHelperStaysBehind)
{
    if (!can_mount_a_full_disk(dir.path()))
        GTEST_SKIP() << "no right to mount a tmpfs here";
    const fs::path full = dir / "full";
    fs::create_directories(full);
    const bool home_on_it = GetParam().home_on_it;
    const fs::path home = home_on_it ? full / "home" : dir / "home";
    std::vector<EnvChange> extra;
    if (!home_on_it)
        extra = { { "XDG_CACHE_HOME", (full / "cache").string() }, { "XDG_DATA_HOME", (dir / "data").string() } };
    fs::create_directories(dir / "home");
    const fs::path starter = full_disk_starter(dir.path(), full, { full / "home/.cache", full / "cache" }, KESTRUM_PROGRAM);
    ProgramDriver program(starter, env(home, extra), dir / "stderr");

    std::string why;
    const bool sandboxed = sandbox_possible(why);
    if (home_on_it) {
        // Nothing can be logged on a full disk: the page process and the
        // window show that WebKit started and the program goes on.
        ASSERT_TRUE(wait_until([&] { return !page_processes_of(program.pid()).empty(); }))
            << read_file(dir / "stderr");
        ASSERT_NE(windows.wait_for_window("Kestrum", hang_limit), 0ul) << read_file(dir / "stderr");
        ASSERT_TRUE(process_running(program.pid())) << read_file(dir / "stderr");
    } else {
        const fs::path log_path = dir / "data/app.kestrum.desktop/logs/desktop.log";
        LogReader log(log_path);
        ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }))
            << read_file(log_path) << read_file(dir / "stderr");
        EXPECT_EQ(moved_lines(log, dir / "tmp", (full / "cache/app.kestrum.desktop").string() + ": "), 1u)
            << read_file(log_path);
        EXPECT_TRUE(log.has(sandboxed ? "page sandbox: on" : "page sandbox: off (" + why + ")")) << read_file(log_path);
    }
    close_cleanly(program, home);
}

INSTANTIATE_TEST_SUITE_P(Program, FullDisk,
    testing::Values(FullDiskRow { "HomeOnAFullDisk", true }, FullDiskRow { "CacheOnAFullDisk", false }),
    [](const testing::TestParamInfo<FullDiskRow>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// The user's cache folder cannot serve, and another user has taken the name
// in the shared temporary folder that a fallback would once have used: the
// fallback is a fresh folder of the user's own, the sandbox stays on, and
// nothing is written through the refused folder or into the other's.

struct TakenNameRow {
    const char* name;
    const char* form; // what the other user made: "folder" (0777), "link" or "file"
};

void PrintTo(const TakenNameRow& row, std::ostream* out) { *out << row.name; }

class TakenFallbackName : public ProgramFolders, public testing::WithParamInterface<TakenNameRow> {};

TEST_P(TakenFallbackName, LowersNothingAndNothingIsWrittenThroughTheRefusedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's files takes root";
    std::string why;
    if (!sandbox_possible(why))
        GTEST_SKIP() << "bubblewrap cannot build its sandbox on this machine: " << why;
    const std::string form = GetParam().form;
    const uid_t other = 4242;
    const fs::path home = dir / "home";
    // The user's cache folder is a link: refused.
    const fs::path linked_cache = dir / "linked-cache";
    fs::create_directories(linked_cache);
    fs::create_directories(home / ".cache");
    fs::create_directory_symlink(linked_cache, home / ".cache/app.kestrum.desktop");
    // The other user's, at the fixed name.
    const fs::path taken = dir / "tmp" / ("app.kestrum.desktop-" + std::to_string(::geteuid()));
    const fs::path theirs = dir / "theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
    if (form == "folder") {
        ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
    } else if (form == "link") {
        fs::create_directory_symlink(theirs, taken);
    } else {
        write_file(taken, "theirs\n");
    }
    ASSERT_EQ(::lchown(taken.c_str(), other, other), 0);

    ProgramDriver program(KESTRUM_PROGRAM, env(home), dir / "stderr");
    const fs::path log_path = home / ".local/share/app.kestrum.desktop/logs/desktop.log";
    LogReader log(log_path);
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }))
        << read_file(log_path) << read_file(dir / "stderr");
    EXPECT_TRUE(log.has("page sandbox: on")) << read_file(log_path);
    EXPECT_EQ(moved_lines(log, dir / "tmp", (home / ".cache/app.kestrum.desktop").string() + " is a symbolic link"), 1u)
        << read_file(log_path);
    close_cleanly(program, home);

    EXPECT_TRUE(fs::is_empty(linked_cache)) << "written through the refused folder";
    EXPECT_TRUE(fs::is_empty(theirs)) << "written into the other user's folder";
    if (form == "folder") {
        EXPECT_TRUE(fs::is_empty(taken));
    } else if (form == "file") {
        EXPECT_EQ(read_file(taken), "theirs\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Program, TakenFallbackName,
    testing::Values(TakenNameRow { "AFolderOpenToAll", "folder" }, TakenNameRow { "ALink", "link" },
        TakenNameRow { "AFile", "file" }),
    [](const testing::TestParamInfo<TakenNameRow>& row) { return std::string(row.param.name); });

// No folder can take the cache (the user's is a link, the temporary folder
// is missing): the sandbox is off and says why, WebKit keeps everything in
// memory, and nothing goes through the refused folder, not even the request
// filter, whose failure the window then shows.
TEST_F(ProgramFolders, NoFolderForTheCacheWritesNothingThroughTheRefusedOne)
{
    const fs::path home = dir / "home";
    const fs::path linked_cache = dir / "linked-cache";
    fs::create_directories(linked_cache);
    fs::create_directories(home / ".cache");
    fs::create_directory_symlink(linked_cache, home / ".cache/app.kestrum.desktop");
    ProgramDriver program(KESTRUM_PROGRAM, env(home, { { "TMPDIR", (dir / "no-tmp").string() } }), dir / "stderr");
    const fs::path log_path = home / ".local/share/app.kestrum.desktop/logs/desktop.log";
    LogReader log(log_path);
    ASSERT_TRUE(wait_until([&] { return log.count("error: 无法准备窗口的请求过滤：") == 1; }))
        << read_file(log_path) << read_file(dir / "stderr");
    EXPECT_EQ(log.count("page sandbox: off (no folder for the web cache: " + (home / ".cache/app.kestrum.desktop").string()
                  + " is a symbolic link; "),
        1u) << read_file(log_path);
    EXPECT_TRUE(log.has("web data kept in memory only: no folder for the web cache")) << read_file(log_path);
    close_cleanly(program, home);
    EXPECT_TRUE(fs::is_empty(linked_cache)) << "written through the refused folder";
}

// ---------------------------------------------------------------------------
// A home named in a legacy encoding.

struct LegacyHomeRow {
    const char* name;
    bool data_elsewhere;   // XDG_DATA_HOME in a UTF-8 folder, else under the home
    const char* no_sandbox; // KESTRUM_NO_SANDBOX, or nullptr
};

void PrintTo(const LegacyHomeRow& row, std::ostream* out) { *out << row.name; }

class LegacyHome : public ProgramFolders, public testing::WithParamInterface<LegacyHomeRow> {};

TEST_P(LegacyHome, ShowsTheWorkbench)
{
    const LegacyHomeRow& row = GetParam();
    const fs::path home = dir / gbk_name;
    fs::create_directories(home);
    std::vector<EnvChange> extra;
    if (row.data_elsewhere)
        extra.push_back({ "XDG_DATA_HOME", (dir / "data").string() });
    if (row.no_sandbox)
        extra.push_back({ "KESTRUM_NO_SANDBOX", row.no_sandbox });
    // A path WebKit could not take once became a relative one: its data
    // landed in the folder the program was started in.
    const fs::path stray = fs::current_path() / "app.kestrum.desktop";
    const bool stray_before = fs::exists(stray);
    ProgramDriver program(KESTRUM_PROGRAM, env(home, extra), dir / "stderr");

    const fs::path log_path
        = (row.data_elsewhere ? dir / "data" : home / ".local/share") / "app.kestrum.desktop/logs/desktop.log";
    LogReader log(log_path);
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }))
        << read_file(log_path) << read_file(dir / "stderr");
    // WebKit takes UTF-8 paths only: its cache goes to the private folder in
    // the temporary folder, and the log says so.
    EXPECT_EQ(moved_lines(log, dir / "tmp",
                  dir.path().string() + "/\xEF\xBF\xBD\xEF\xBF\xBD\xC4\xBF/.cache/app.kestrum.desktop is not named in UTF-8)"),
        1u) << read_file(log_path);
    if (!row.data_elsewhere) {
        EXPECT_EQ(log.count("web data kept in memory only: "), 1u) << read_file(log_path);
    }
    std::string why;
    if (!row.no_sandbox && sandbox_possible(why)) {
        EXPECT_TRUE(log.has("page sandbox: on")) << read_file(log_path);
    }
    close_cleanly(program, home);
    EXPECT_EQ(fs::exists(stray), stray_before) << "WebKit wrote into the working folder";
}

INSTANTIATE_TEST_SUITE_P(Program, LegacyHome,
    testing::Values(LegacyHomeRow { "WithTheSandbox", true, nullptr },
        LegacyHomeRow { "WithoutTheSandbox", true, "1" }, LegacyHomeRow { "DataUnderItToo", false, nullptr }),
    [](const testing::TestParamInfo<LegacyHomeRow>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// A data folder replaced by a link: nothing is written through it, and the
// refusal is logged once, in the log of the temporary folder.

TEST_F(ProgramFolders, ALinkedDataFolderIsRefusedForEverything)
{
    const fs::path home = dir / "home";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(dir / "data");
    fs::create_directory_symlink(elsewhere, dir / "data/app.kestrum.desktop");
    ProgramDriver program(KESTRUM_PROGRAM, env(home, { { "XDG_DATA_HOME", (dir / "data").string() } }), dir / "stderr");

    const fs::path log_path = dir / "tmp/kestrum-desktop.log";
    LogReader log(log_path);
    ASSERT_TRUE(wait_until([&] { return log.has("workbench rendered"); }))
        << read_file(log_path) << read_file(dir / "stderr");
    const std::string refused = "data folder refused: " + (dir / "data/app.kestrum.desktop").string()
        + " is a symbolic link; nothing is kept there";
    EXPECT_EQ(log.count(refused), 1u) << read_file(log_path);
    EXPECT_EQ(log.count("data folder refused"), 1u) << read_file(log_path);
    close_cleanly(program, home);

    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(elsewhere))
        written.push_back(entry.path().string());
    EXPECT_TRUE(written.empty()) << "written through the link: " << testing::PrintToString(written);
    EXPECT_TRUE(fs::is_symlink(dir / "data/app.kestrum.desktop"));
}

} // namespace
