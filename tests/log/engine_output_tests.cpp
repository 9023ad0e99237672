// What reaches the log at the edges: the engine's flood, its long lines, and
// the lines handed over just before the program aborts.

#include "log/log.h"
#include "log/log_writer.h"

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <variant>

using namespace kestrum_desktop;
using test_support::lines_of;
using test_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs `script` with the log as its error output, to its end.
void engine_writes(const fs::path& log, const std::string& script)
{
    platform::Command command;
    command.program = "/bin/sh";
    command.args = { "-c", script };
    command.stderr_ = child_log_sink(log);
    auto spawned = platform::spawn(command);
    ASSERT_TRUE(std::holds_alternative<platform::ChildProcess>(spawned));
    command = platform::Command(); // the child holds the only write end now
    std::get<platform::ChildProcess>(spawned).wait();
    flush_log_writes();
}

std::string both_generations(const fs::path& log)
{
    return test_support::read_file(log.string() + ".old") + test_support::read_file(log);
}

} // namespace

// 100 MB of engine output in a burst: the run's own lines before and after
// it stay, the flood is cut to its budget and counted, and the log stays
// far below its rotation limit.
TEST(EngineOutput, AFloodLeavesTheProgramsOwnLinesAndCountsWhatWasLeftOut)
{
    set_engine_output_budget({}); // a full budget, whatever ran before
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    write_log_line(log, "Kestrum 0.1.3 starting (/usr/bin/kestrum)");
    write_log_line(log, "page sandbox: on");
    engine_writes(log, "yes 'Traceback (most recent call last): a flood of engine output' | head -c 100000000 >&2");
    write_log_line(log, "workbench stopped: exit status 0");

    const std::string text = both_generations(log);
    for (const char* own : { "] Kestrum 0.1.3 starting (/usr/bin/kestrum)\n", "] page sandbox: on\n",
             "] workbench stopped: exit status 0\n" })
        EXPECT_NE(text.find(own), std::string::npos) << own;
    // Every byte not written is counted, in one line or a few.
    const std::regex count_line(R"(\] left out: ([0-9]+) bytes of engine output\n)");
    unsigned long long left_out = 0, count_lines = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), count_line); it != std::sregex_iterator(); ++it, ++count_lines)
        left_out += std::stoull((*it)[1]);
    const EngineOutputBudget budget;
    EXPECT_GE(count_lines, 1u);
    EXPECT_LE(count_lines, 3u);
    EXPECT_GE(left_out, 100'000'000ull - 2 * budget.burst);
    EXPECT_FALSE(fs::exists(log.string() + ".old"));
    EXPECT_LT(fs::file_size(log), 2 * budget.burst);
    // What was written of the flood is whole lines.
    for (const auto& line : lines_of(text))
        EXPECT_TRUE(line.rfind("[desktop ", 0) == 0 || line == "Traceback (most recent call last): a flood of engine output"
            || std::string_view("Traceback (most recent call last): a flood of engine output").starts_with(line))
            << line.substr(0, 80);
}

// A line far longer than the writer holds back is written in pieces that
// join up again: byte for byte, no line break added.
// However much the engine wrote before, what it writes last (as it stops)
// reaches the log: the budget keeps the last pieces it left out, and once
// the output has ended they follow the count of the rest.
TEST(EngineOutput, TheLastWordsAfterAFloodReachTheLog)
{
    set_engine_output_budget({});
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    const std::string last_words = "engine stopping: the open design is saved. bye\n";
    ASSERT_EQ(last_words.size(), 47u);
    engine_writes(log, "yes 'Traceback (most recent call last): a flood of engine output' | head -n 1600000 >&2; printf '"
            + last_words.substr(0, 46) + "\\n' >&2");

    const std::string text = both_generations(log);
    EXPECT_TRUE(text.ends_with("\n" + last_words)) << text.substr(text.size() > 300 ? text.size() - 300 : 0);
    // The count comes before them, and leaves them out of it.
    const std::regex count_line(R"(\] left out: ([0-9]+) bytes of engine output\n)");
    std::smatch last_count;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), count_line); it != std::sregex_iterator(); ++it)
        last_count = *it;
    ASSERT_FALSE(last_count.empty()) << "nothing counted";
    EXPECT_LT(static_cast<std::size_t>(last_count.position(0)), text.size() - last_words.size());
    const EngineOutputBudget budget;
    EXPECT_LT(fs::file_size(log), 2 * budget.burst);
}

TEST(EngineOutput, ALongLineStaysByteForByte)
{
    set_engine_output_budget({});
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    write_log_line(log, "before");
    engine_writes(log, "head -c 204800 /dev/zero | tr '\\0' 'y' >&2; echo ' end' >&2");
    write_log_line(log, "after");

    auto lines = lines_of(test_support::read_file(log));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("] before"));
    // Compared as a whole, shown in short.
    EXPECT_TRUE(lines[1] == std::string(204800, 'y') + " end")
        << lines[1].size() << " bytes: " << lines[1].substr(0, 40) << "…" << lines[1].substr(lines[1].size() - 40);
    EXPECT_TRUE(lines[2].ends_with("] after"));
}

namespace {

struct Pipe {
    platform::UniqueFd read_end;
    platform::UniqueFd write_end;
};

Pipe make_pipe()
{
    int ends[2] = { -1, -1 };
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return { platform::UniqueFd(ends[0]), platform::UniqueFd(ends[1]) };
}

std::size_t unread_bytes(const platform::UniqueFd& pipe_end)
{
    int unread = 0;
    return ::ioctl(pipe_end.get(), FIONREAD, &unread) == 0 ? static_cast<std::size_t>(unread) : 0;
}

} // namespace

// Output that an engine wrote before a line was handed over comes before that
// line, even when it arrived just after the writer last looked at the
// engine's pipe: what a flush promises. The writer is held between reading
// one output and writing the queue by a second output whose log is due for
// rotation while its lock is taken.
TEST(EngineOutput, OutputWrittenBeforeALineIsHandedOverComesBeforeIt)
{
    set_engine_output_budget({});
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    const fs::path other_log = dir / "other.log";
    std::string full_lines; // past the 4 MiB at which a log is rotated
    while (full_lines.size() <= 4'194'304)
        full_lines += std::string(1023, 'x') + "\n";
    test_support::write_file(other_log, full_lines, fs::perms(0600));
    platform::UniqueFd rotation_lock(::open(other_log.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(rotation_lock);
    ASSERT_EQ(::flock(rotation_lock.get(), LOCK_EX), 0);

    Pipe engine = make_pipe();
    Pipe holder = make_pipe();
    ASSERT_TRUE(forward_to_log(log, engine.read_end));
    ASSERT_TRUE(forward_to_log(other_log, holder.read_end));
    ASSERT_EQ(::write(holder.write_end.get(), "hold\n", 5), 5);
    // Once the holder's line is taken, the engine's pipe has been read and
    // found empty, and the writer waits on the lock.
    ASSERT_TRUE(test_support::wait_until([&] { return unread_bytes(holder.write_end) == 0; }));

    const std::string engine_line = "engine: the design is saved";
    ASSERT_EQ(::write(engine.write_end.get(), (engine_line + "\n").data(), engine_line.size() + 1),
        static_cast<ssize_t>(engine_line.size() + 1));
    write_log_line(log, "after", LineWait::no);
    rotation_lock.reset();
    flush_log_writes();

    auto lines = lines_of(test_support::read_file(log));
    ASSERT_EQ(lines.size(), 2u) << test_support::read_file(log);
    EXPECT_EQ(lines[0], engine_line);
    EXPECT_TRUE(lines[1].ends_with("] after")) << lines[1];
    engine.write_end.reset();
    holder.write_end.reset();
    flush_log_writes();
}

// The lines handed to the writer just before an abort (a fatal toolkit
// error ends in one) are written before the program ends.
TEST(EngineOutput, LinesQueuedBeforeAnAbortAreAllInTheFile)
{
    for (int count : { 1, 10, 100 }) {
        for (int run = 0; run < 3; ++run) {
            TempDir dir;
            const fs::path log = dir / "desktop.log";
            platform::Command command;
            command.program = LOG_HELPER;
            command.args = { "abort", log.string(), std::to_string(count) };
            command.stderr_ = platform::Stdio::null();
            auto spawned = platform::spawn(command);
            ASSERT_TRUE(std::holds_alternative<platform::ChildProcess>(spawned));
            auto status = std::get<platform::ChildProcess>(spawned).wait();
            ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) << count;

            auto lines = lines_of(test_support::read_file(log));
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(count)) << count << " lines, run " << run;
            for (int i = 0; i < count; ++i)
                EXPECT_TRUE(lines[i].ends_with("] queued line " + std::to_string(i))) << lines[i];
        }
    }
}
