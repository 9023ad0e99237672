#include "engine/first_line.h"
#include "engine/output_drain.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace kestrum_desktop;
using platform::UniqueFd;

namespace {

struct Pipe {
    UniqueFd read_end, write_end;
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        read_end.reset(ends[0]);
        write_end.reset(ends[1]);
    }
};

// Writes `bytes` on a thread and then closes the write end (unless `keep_open`).
std::thread write_later(Pipe& pipe, std::string bytes, bool keep_open = false)
{
    return std::thread([&pipe, bytes = std::move(bytes), keep_open] {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t count = ::write(pipe.write_end.get(), bytes.data() + done, bytes.size() - done);
            if (count <= 0)
                break;
            done += static_cast<size_t>(count);
        }
        if (!keep_open)
            pipe.write_end.reset();
    });
}

FirstLine read_ok(int fd)
{
    auto read = read_first_line(fd);
    if (auto* failure = std::get_if<FirstLineFailure>(&read))
        ADD_FAILURE() << failure->reason;
    return std::get_if<FirstLine>(&read) ? std::get<FirstLine>(std::move(read)) : FirstLine {};
}

} // namespace

TEST(FirstLineReader, StopsAfterTheFirstNewlineAndKeepsWhatFollows)
{
    Pipe pipe;
    // The output stays open: the reader must not wait for more than the line.
    std::thread writer = write_later(pipe, "{\"ok\":true}\nsecond line\nthird", /*keep_open=*/true);
    FirstLine first = read_ok(pipe.read_end.get());
    writer.join();
    EXPECT_EQ(first.line, "{\"ok\":true}\n");
    EXPECT_EQ(first.buffered, "second line\nthird");
}

TEST(FirstLineReader, ReadsALineLongerThanItsBuffer)
{
    Pipe pipe;
    std::string long_line(20000, 'x');
    std::thread writer = write_later(pipe, long_line + "\nrest", /*keep_open=*/true);
    FirstLine first = read_ok(pipe.read_end.get());
    writer.join();
    EXPECT_EQ(first.line, long_line + "\n");
    EXPECT_EQ(first.buffered, std::string("rest").substr(0, first.buffered.size()));
}

TEST(FirstLineReader, EndOfFileEndsALineWithoutNewline)
{
    Pipe pipe;
    std::thread writer = write_later(pipe, "no newline");
    FirstLine first = read_ok(pipe.read_end.get());
    writer.join();
    EXPECT_EQ(first.line, "no newline");
    EXPECT_EQ(first.buffered, "");
}

TEST(FirstLineReader, ClosedOutputGivesAnEmptyLine)
{
    Pipe pipe;
    pipe.write_end.reset();
    FirstLine first = read_ok(pipe.read_end.get());
    EXPECT_EQ(first.line, "");
}

TEST(FirstLineReader, RefusesInvalidUtf8InTheLineOnly)
{
    {
        Pipe pipe;
        std::thread writer = write_later(pipe, "{\"ok\":\xFF}\n");
        auto read = read_first_line(pipe.read_end.get());
        writer.join();
        ASSERT_TRUE(std::holds_alternative<FirstLineFailure>(read));
        EXPECT_EQ(std::get<FirstLineFailure>(read).reason, "stream did not contain valid UTF-8");
    }
    {
        // Whatever follows the line is not the reader's business.
        Pipe pipe;
        std::thread writer = write_later(pipe, "line\n\xFF\xFE");
        FirstLine first = read_ok(pipe.read_end.get());
        writer.join();
        EXPECT_EQ(first.line, "line\n");
    }
}

// What the reader makes of a line around its 64 KiB limit, and how much of
// the pipe it takes.
struct LimitCase {
    const char* name;
    std::string output;
    enum { line, unended, not_utf8 } verdict;
};

TEST(FirstLineReader, ReadsNoMoreThanSixtyFourKibibytesInSearchOfTheLineEnd)
{
    const std::size_t limit = first_line_limit;
    ASSERT_EQ(limit, 65536u);
    const std::string cut_character = std::string(limit - 1, 'x') + "界"; // its first byte is the last one read
    const LimitCase cases[] = {
        { "line end as the last byte", std::string(limit - 1, 'x') + "\nafter", LimitCase::line },
        { "line end one byte too late", std::string(limit, 'x') + "\nafter", LimitCase::unended },
        { "no line end at all", std::string(limit + 9000, 'x'), LimitCase::unended },
        { "character cut by the limit", cut_character + "\n", LimitCase::unended },
        { "invalid byte before the limit", "\xFF" + std::string(limit, 'x'), LimitCase::not_utf8 },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        std::thread writer = write_later(pipe, c.output);
        auto read = read_first_line(pipe.read_end.get());
        // What the reader left in the pipe tells how much it took.
        std::string rest;
        char chunk[4096];
        for (ssize_t n; (n = ::read(pipe.read_end.get(), chunk, sizeof chunk)) > 0;)
            rest.append(chunk, static_cast<size_t>(n));
        writer.join();

        // Never more than the limit, whatever the server writes.
        EXPECT_EQ(c.output.size() - rest.size(), limit);
        if (c.verdict == LimitCase::line) {
            ASSERT_TRUE(std::holds_alternative<FirstLine>(read));
            EXPECT_EQ(std::get<FirstLine>(read).line, c.output.substr(0, limit));
        } else if (c.verdict == LimitCase::unended) {
            ASSERT_TRUE(std::holds_alternative<FirstLineUnended>(read));
            EXPECT_EQ(std::get<FirstLineUnended>(read).head, c.output.substr(0, limit));
        } else {
            ASSERT_TRUE(std::holds_alternative<FirstLineFailure>(read));
            EXPECT_EQ(std::get<FirstLineFailure>(read).reason, "stream did not contain valid UTF-8");
        }
    }
}

TEST(FirstLineReader, ReportsAReadErrorWithTheSystemText)
{
    auto read = read_first_line(-1);
    ASSERT_TRUE(std::holds_alternative<FirstLineFailure>(read));
    EXPECT_EQ(std::get<FirstLineFailure>(read).reason, "Bad file descriptor (os error 9)");
}

TEST(OutputDrain, ReadsThePipeToItsEndSoTheWriterNeverBlocks)
{
    Pipe pipe;
    ASSERT_EQ(start_output_drain(std::move(pipe.read_end), "already read"), 0);
    // Far more than a pipe holds: the write only completes while it is drained.
    std::string chunk(1 << 20, 'y');
    for (int i = 0; i < 8; ++i) {
        size_t done = 0;
        while (done < chunk.size()) {
            ssize_t count = ::write(pipe.write_end.get(), chunk.data() + done, chunk.size() - done);
            ASSERT_GT(count, 0);
            done += static_cast<size_t>(count);
        }
    }
}
