// The log object: closed until the start-up settles where the log goes;
// a line written while closed is dropped, a note kept on purpose is written
// first once it opens, a report goes to standard error meanwhile.

#include "log/diagnostic_log.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using kestrum_desktop::DiagnosticLog;
using test_support::TempDir;

namespace {

// The messages of the log, "[desktop N] " taken off each line.
std::vector<std::string> messages(const std::filesystem::path& file)
{
    static const std::regex prefix(R"(^\[desktop [0-9]+\] )");
    std::vector<std::string> lines;
    std::istringstream in(test_support::read_file(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(line, prefix, ""));
    return lines;
}

struct SettableLog {
    std::optional<std::filesystem::path> where;
    DiagnosticLog log { [this] { return where; } };
};

} // namespace

TEST(DiagnosticLog, ClosedUntilItsPathIsSettledThenWritesTheKeptNoteFirst)
{
    TempDir dir;
    SettableLog settable;
    DiagnosticLog& log = settable.log;
    EXPECT_FALSE(log.is_open());
    EXPECT_EQ(log.path(), std::nullopt);

    log.write("dropped: the log promises nothing before it opens");
    log.write_when_open("window state: no data folder, using defaults");
    log.write_when_open("second note");
    log.flush(); // still closed: kept
    EXPECT_FALSE(std::filesystem::exists(dir / "desktop.log"));

    settable.where = dir / "desktop.log";
    EXPECT_TRUE(log.is_open());
    EXPECT_EQ(log.path(), dir / "desktop.log");
    log.write("page loaded http://127.0.0.1:8765/");
    log.write("splash connected");
    log.wait_written(); // lines go through the log's writer
    EXPECT_EQ(messages(dir / "desktop.log"),
        (std::vector<std::string> { "window state: no data folder, using defaults", "second note",
            "page loaded http://127.0.0.1:8765/", "splash connected" }));
}

TEST(DiagnosticLog, KeptNotesAreWrittenOnceByFlushAndANoteWhileOpenGoesStraightIn)
{
    TempDir dir;
    SettableLog settable;
    settable.log.write_when_open("kept");
    settable.where = dir / "desktop.log";
    settable.log.flush();
    settable.log.flush();
    settable.log.write_when_open("straight in");
    settable.log.write("after");
    settable.log.wait_written();
    EXPECT_EQ(messages(dir / "desktop.log"), (std::vector<std::string> { "kept", "straight in", "after" }));
}

TEST(DiagnosticLog, AReportGoesToStandardErrorUntilTheLogOpensThenIntoTheLog)
{
    TempDir dir;
    SettableLog settable;
    settable.log.write_when_open("kept");
    testing::internal::CaptureStderr();
    settable.log.report("window icon: no such file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "window icon: no such file\n");

    settable.where = dir / "desktop.log";
    testing::internal::CaptureStderr();
    settable.log.report("script failed: gone");
    settable.log.wait_written();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(messages(dir / "desktop.log"), (std::vector<std::string> { "kept", "script failed: gone" }));
}
