// The log where others can reach it: the fallback log lives in the shared
// temporary folder, where anyone may have put a link, a pipe, a folder or a
// file of their own under its name before the program starts. Every writer
// runs in a separate process so that a hang shows as one, not as a stuck test.

#include "log/log.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <optional>

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

// When the helper can't be started or runs out of time, `ended` stays false and `exit_code` stays
// -1, so a test that checks `ended` notices both.
struct HelperResult {
    bool ended = false; // within the time limit
    int exit_code = -1;
    std::string output;
};

// Runs the log helper with `args`; stops it after five seconds.
HelperResult run_helper(std::vector<std::string> args)
{
    platform::Command command;
    command.program = LOG_HELPER;
    command.args = std::move(args);
    command.stdout_ = platform::Stdio::piped();
    auto spawned = platform::spawn(command);
    if (!std::holds_alternative<platform::ChildProcess>(spawned)) {
        ADD_FAILURE() << "could not start the helper";
        return {};
    }
    auto& child = std::get<platform::ChildProcess>(spawned);
    // Non-blocking, because the poll below reads before the helper may have printed anything; a
    // blocking read would wait as long as a hung helper does, and the time limit would never
    // apply.
    platform::UniqueFd output = child.take_stdout();
    ::fcntl(output.get(), F_SETFL, O_NONBLOCK);

    HelperResult result;
    std::optional<int> status;
    // Each poll empties the pipe before asking whether the helper has ended, so a helper with much
    // to print is not stalled by a full pipe and taken for a hang.
    result.ended = test_support::wait_until([&] {
        char buffer[256];
        for (ssize_t n; (n = ::read(output.get(), buffer, sizeof buffer)) > 0;)
            result.output.append(buffer, static_cast<size_t>(n));
        return (status = child.try_wait()).has_value();
    });
    // Killed, then waited for, so that no helper is left behind holding the planted object while
    // the test inspects it.
    if (!result.ended) {
        child.kill();
        child.wait();
        return result;
    }
    // A normal exit keeps its code; death by a signal is folded in as the shell does it, so
    // SIGABRT (6) gives 134 and can't pass for success.
    result.exit_code = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    return result;
}

// Without such an account the number is still usable: chown accepts an owner that has no passwd
// entry.
uid_t nobody()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

// What stands at the log's path before the program writes, and how to check
// afterwards that nothing was written through it.
struct Planted {
    const char* name;
    std::function<void(const fs::path& log, const fs::path& dir)> plant;
    std::function<void(const fs::path& log, const fs::path& dir)> untouched;
    // Entries that leave this out get false and run for every user; the others are skipped unless
    // the test runs as root.
    bool needs_root = false; // to give a file away
};

const std::string other_users_text = "another user's file\n";

// Writable by everyone, so that an unchanged victim is not merely the result of its permissions.
void plant_victim(const fs::path& dir)
{
    test_support::write_file(dir / "victim", other_users_text, fs::perms(0666));
}

// The unused first parameter gives this the signature of `Planted::untouched`, so the hard link
// entry can name it directly.
void victim_untouched(const fs::path&, const fs::path& dir)
{
    EXPECT_EQ(test_support::read_file(dir / "victim"), other_users_text);
}

// The functions capture nothing and take their paths as arguments, so each object can be planted
// in a new folder by more than one test.
std::vector<Planted> planted_objects()
{
    return {
        { "symbolic link to a file",
            [](const fs::path& log, const fs::path& dir) {
                plant_victim(dir);
                fs::create_symlink(dir / "victim", log);
            },
            [](const fs::path& log, const fs::path& dir) {
                victim_untouched(log, dir);
                // The victim's text alone would not show a link that was removed or replaced by a
                // new log file.
                EXPECT_TRUE(fs::is_symlink(log));
            } },
        { "dangling symbolic link",
            [](const fs::path& log, const fs::path& dir) { fs::create_symlink(dir / "created-through-link", log); },
            [](const fs::path&, const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "created-through-link")); } },
        { "pipe without a reader",
            [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); },
            [](const fs::path& log, const fs::path&) { EXPECT_TRUE(fs::is_fifo(log)); } },
        { "folder",
            [](const fs::path& log, const fs::path&) { fs::create_directory(log); },
            [](const fs::path& log, const fs::path&) { EXPECT_TRUE(fs::is_empty(log)); } },
        { "file of another owner",
            [](const fs::path& log, const fs::path&) {
                test_support::write_file(log, other_users_text, fs::perms(0666));
                // A group of -1 leaves the group as it is; only the owner changes.
                ASSERT_EQ(::chown(log.c_str(), nobody(), static_cast<gid_t>(-1)), 0);
            },
            [](const fs::path& log, const fs::path&) { EXPECT_EQ(test_support::read_file(log), other_users_text); },
            true },
        { "hard link to another file",
            [](const fs::path& log, const fs::path& dir) {
                plant_victim(dir);
                // The hardest one to tell apart: a regular file with the user as owner, where only
                // the link count of 2 differs from an ordinary log.
                fs::create_hard_link(dir / "victim", log);
            },
            victim_untouched },
    };
}

class HostileLogFile : public ::testing::Test {
protected:
    TempDir dir_;
    // Initialised from `dir_`, so it must stay declared after it.
    fs::path log_ = dir_ / "kestrum-desktop.log";
};

} // namespace

TEST_F(HostileLogFile, LinesAreDroppedWithoutHangingOrWritingThroughIt)
{
    for (const Planted& planted : planted_objects()) {
        if (planted.needs_root && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(planted.name);
        TempDir dir;
        const fs::path log = dir / "kestrum-desktop.log";
        planted.plant(log, dir.path());

        HelperResult written = run_helper({ "write", log.string(), "a line" });
        EXPECT_TRUE(written.ended) << "the writer hung";
        // Dropping the line is not an error for the writer: it must still end normally.
        EXPECT_EQ(written.exit_code, 0);
        planted.untouched(log, dir.path());
    }
}

TEST_F(HostileLogFile, ChildErrorOutputGoesToTheNullDevice)
{
    for (const Planted& planted : planted_objects()) {
        if (planted.needs_root && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(planted.name);
        TempDir dir;
        const fs::path log = dir / "kestrum-desktop.log";
        planted.plant(log, dir.path());

        HelperResult sink = run_helper({ "sink", log.string() });
        EXPECT_TRUE(sink.ended) << "the sink hung";
        EXPECT_EQ(sink.exit_code, 0);
        // The helper prints the kind of sink it was given; the exact match also rejects an empty
        // output.
        EXPECT_EQ(sink.output, "null");
        planted.untouched(log, dir.path());
    }
}

TEST_F(HostileLogFile, APipeWithAReaderGetsNothing)
{
    // With a reader the pipe opens at once; it is still not a file.
    ASSERT_EQ(::mkfifo(log_.c_str(), 0666), 0);
    // Opened before the helpers run, as a writer's non-blocking open fails while a pipe has no
    // reader. O_NONBLOCK also lets this open return with no writer present.
    platform::UniqueFd reader(::open(log_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);

    HelperResult written = run_helper({ "write", log_.string(), "a line" });
    HelperResult sink = run_helper({ "sink", log_.string() });
    EXPECT_TRUE(written.ended && sink.ended);
    EXPECT_EQ(sink.output, "null");
    char byte;
    // With nothing written, read gives 0 (no writer left) or -1 (nothing to read yet); only a byte
    // that came through gives 1.
    EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "something was written into the pipe";
}

TEST_F(HostileLogFile, TheUsersOwnFileIsWrittenAsUsual)
{
    HelperResult written = run_helper({ "write", log_.string(), "a line" });
    // Runs on the file the first helper created, so finding both texts below also shows that
    // opening the sink keeps earlier lines.
    HelperResult sink = run_helper({ "sink", log_.string() });
    EXPECT_EQ(written.exit_code, 0);
    EXPECT_EQ(sink.output, "file");
    std::string content = test_support::read_file(log_);
    EXPECT_NE(content.find("] a line\n"), std::string::npos) << content;
    EXPECT_NE(content.find("engine error output\n"), std::string::npos) << content;
}

TEST(LogPermissions, TheFallbackLogIsPrivateAndTheUsualOneFollowsTheUmask)
{
    struct Case {
        const char* name;
        fs::perms expected;
    } cases[] = {
        { "kestrum-desktop.log", fs::perms(0600) },
        { "desktop.log", fs::perms(0666) },
    };
    // With a umask of 0 the file shows the mode it was created with; under 022, for instance, 0666
    // would appear as 0644. The umask belongs to the whole process, so it is put back after the
    // loop, and the checks inside are EXPECT so that a failure does not skip that.
    mode_t previous = ::umask(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        kestrum_desktop::write_log_line(dir / c.name, "line");
        EXPECT_EQ(fs::status(dir / c.name).permissions(), c.expected);
        // A second folder, because a mode only counts when the file is created: in the first one
        // the log already exists.
        TempDir other;
        (void)kestrum_desktop::child_log_sink(other / c.name);
        EXPECT_EQ(fs::status(other / c.name).permissions(), c.expected);
    }
    ::umask(previous);
}

TEST(ChildLogSink, TheChildGetsABlockingStream)
{
    TempDir dir;
    platform::Stdio sink = kestrum_desktop::child_log_sink(dir / "desktop.log");
    ASSERT_EQ(sink.kind(), platform::Stdio::Kind::File);
    // The flag belongs to the open file, which the child shares through its inherited descriptor;
    // a child that does not expect EAGAIN on its error stream could lose output.
    EXPECT_FALSE(::fcntl(sink.file_fd(), F_GETFL) & O_NONBLOCK);
}
