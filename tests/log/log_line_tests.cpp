#include "log/log.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>

namespace fs = std::filesystem;
using kestrum_desktop::child_log_sink;
using kestrum_desktop::write_log_line;
using test_support::TempDir;

namespace {

// Splits "[desktop N] rest" into N and the rest, checking the prefix form.
struct ParsedLine {
    unsigned long long seconds = 0;
    std::string rest;
};

std::optional<ParsedLine> parse_prefix(const std::string& content)
{
    static const std::regex prefix(R"(^\[desktop (0|[1-9][0-9]*)\] )");
    std::smatch match;
    if (!std::regex_search(content, match, prefix))
        return std::nullopt;
    return ParsedLine { std::stoull(match[1]), match.suffix() };
}

// The real-time clock read as the log reads it (time() may lag behind it by
// a clock tick).
unsigned long long wall_clock_seconds()
{
    using namespace std::chrono;
    return static_cast<unsigned long long>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

platform::ChildProcess run_with_stderr(const std::string& script, platform::Stdio stderr_sink)
{
    platform::Command command;
    command.program = "/bin/sh";
    command.args = { "-c", script };
    command.stderr_ = std::move(stderr_sink);
    auto result = platform::spawn(command);
    EXPECT_TRUE(std::holds_alternative<platform::ChildProcess>(result));
    if (!std::holds_alternative<platform::ChildProcess>(result))
        return platform::ChildProcess();
    return std::move(std::get<platform::ChildProcess>(result));
}

} // namespace

TEST(LogLine, HasPrefixTimeStampAndLineFeed)
{
    struct Case {
        const char* name;
        std::string message;
        std::string written; // what follows the prefix
    } cases[] = {
        { "plain", "workbench ready", "workbench ready\n" },
        { "empty", "", "\n" },
        { "line breaks kept", "first\nsecond\r\nthird", "first\nsecond\r\nthird\n" },
        { "trailing break", "ends\n", "ends\n\n" },
        { "unicode", "error: 无法启动工作台：Permission denied (os error 13)", "error: 无法启动工作台：Permission denied (os error 13)\n" },
        { "no escaping", "{}\t\"%s\" \\", "{}\t\"%s\" \\\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto before = wall_clock_seconds();
        write_log_line(dir / "desktop.log", c.message);
        auto after = wall_clock_seconds();

        auto line = parse_prefix(test_support::read_file(dir / "desktop.log"));
        ASSERT_TRUE(line) << "no [desktop N] prefix";
        EXPECT_GE(line->seconds, before);
        EXPECT_LE(line->seconds, after);
        EXPECT_EQ(line->rest, c.written);
    }
}

// A file that ends inside a line (output without its line end, a write cut
// short) gets its line ended first: a line never starts glued to another.
TEST(LogLine, EachCallAppendsOneLine)
{
    TempDir dir;
    test_support::write_file(dir / "desktop.log", "engine text without newline");
    write_log_line(dir / "desktop.log", "one");
    write_log_line(dir / "desktop.log", "two");
    static const std::regex whole(R"(engine text without newline\n\[desktop [1-9][0-9]*\] one\n\[desktop [1-9][0-9]*\] two\n)");
    std::string content = test_support::read_file(dir / "desktop.log");
    EXPECT_TRUE(std::regex_match(content, whole)) << content;
}

TEST(LogLine, MissingFolderDropsTheLine)
{
    TempDir dir;
    write_log_line(dir / "missing/desktop.log", "lost");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(ChildLogSink, ChildOutputLandsBetweenLogLines)
{
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    write_log_line(log, "before");
    platform::Stdio sink = child_log_sink(log);
    EXPECT_EQ(sink.kind(), platform::Stdio::Kind::File);
    auto child = run_with_stderr("printf 'Traceback: x\\n' >&2", std::move(sink));
    child.wait();
    write_log_line(log, "after");

    static const std::regex whole(R"(\[desktop [0-9]+\] before\nTraceback: x\n\[desktop [0-9]+\] after\n)");
    std::string content = test_support::read_file(log);
    EXPECT_TRUE(std::regex_match(content, whole)) << content;
}

// The child writes into a pipe that the log's writer empties into the file
// (so its output is rotated with the log); the file exists from the start.
TEST(ChildLogSink, CreatesTheFileAndIsCloseOnExec)
{
    TempDir dir;
    platform::Stdio sink = child_log_sink(dir / "desktop.log");
    ASSERT_EQ(sink.kind(), platform::Stdio::Kind::File);
    EXPECT_TRUE(fs::exists(dir / "desktop.log"));
    EXPECT_TRUE(fcntl(sink.file_fd(), F_GETFD) & FD_CLOEXEC);
    struct stat stream {};
    ASSERT_EQ(fstat(sink.file_fd(), &stream), 0);
    EXPECT_TRUE(S_ISFIFO(stream.st_mode));
}

TEST(ChildLogSink, UnopenableFileGivesNullDevice)
{
    TempDir dir;
    test_support::write_file(dir / "blocker", "");
    const fs::path log = dir / "blocker/desktop.log";
    platform::Stdio sink = child_log_sink(log);
    EXPECT_EQ(sink.kind(), platform::Stdio::Kind::Null);

    // The child's error output is open, only discarded.
    auto child = run_with_stderr("echo noise >&2 && test \"$(readlink /proc/self/fd/2)\" = /dev/null", std::move(sink));
    auto status = child.wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_FALSE(fs::exists(log));
}
