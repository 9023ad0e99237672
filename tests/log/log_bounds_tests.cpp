// The log stays bounded and whole within one run: page lines within their
// budget, rotation while running, whole lines on a full disk, and writers
// that never wait for the file.

#include "log/diagnostic_log.h"
#include "log/log.h"
#include "log/log_writer.h"
#include "log/page_line_budget.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdlib>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrum_desktop;
using test_support::lines_of;
using test_support::TempDir;

namespace {

constexpr std::uintmax_t rotation_limit = 4'194'304;

// The messages of the log's lines; a line that is not whole shows as itself
// between "!" marks.
std::vector<std::string> messages(const fs::path& file)
{
    // By hand: the standard regex recurses per character and long lines are
    // the point here.
    std::vector<std::string> found;
    for (const auto& line : lines_of(test_support::read_file(file))) {
        std::size_t close = line.find("] ");
        bool whole = line.rfind("[desktop ", 0) == 0 && close != std::string::npos && close > 9
            && line.find_first_not_of("0123456789", 9) == close;
        found.push_back(whole ? line.substr(close + 2) : "!" + line + "!");
    }
    return found;
}

struct FakeClock {
    std::chrono::steady_clock::time_point now {};
    PageLineBudget::Clock clock() { return [this] { return now; }; }
};

} // namespace

TEST(PageLineKind, TheFixedWordsBeforeWhatThePageControls)
{
    const std::pair<std::string, std::string> cases[] = {
        { "page loaded http://127.0.0.1:4000/", "page loaded" },
        { "workbench rendered", "workbench rendered" },
        { "unexpected page: hello world", "unexpected page" },
        { "refused https://127.0.0.2/a b", "refused" },
        { "pop-up refused: the request filter is not ready", "pop-up refused" },
        { "opened in the desktop: mailto:x", "opened in" },
        { "download saved /home/u/a b c", "download saved" },
        { "blocked http://127.0.0.2:80", "blocked" },
        { "history: not going to http://127.0.0.2/", "history" },
        { "中文 line", "other" },
        { "", "other" },
    };
    for (const auto& [line, kind] : cases)
        EXPECT_EQ(page_line_kind(line), kind) << line;
}

TEST(PageLineBudget, AFewLinesPerKindThenOneLineSayingHowManyWereLeftOut)
{
    FakeClock time;
    PageLineBudget budget(time.clock());
    std::vector<std::string> written;
    auto admit = [&](const std::string& line) {
        for (auto& text : budget.admit(line))
            written.push_back(text);
    };
    for (int i = 0; i < 100; ++i) {
        admit("page loaded http://127.0.0.1:1/" + std::to_string(i));
        admit("refused https://127.0.0.2/" + std::to_string(i));
    }
    admit("splash connected");
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back("page loaded http://127.0.0.1:1/" + std::to_string(i));
        expected.push_back("refused https://127.0.0.2/" + std::to_string(i));
    }
    expected.push_back("splash connected");
    EXPECT_EQ(written, expected);

    // Within the stretch nothing more; after it, the count, then the line.
    time.now += PageLineBudget::stretch - std::chrono::seconds(1);
    admit("page loaded http://127.0.0.1:1/late");
    EXPECT_EQ(written.size(), expected.size());
    time.now += std::chrono::seconds(1);
    admit("page loaded http://127.0.0.1:1/next");
    expected.push_back("left out: 96 more \"page loaded\" lines");
    expected.push_back("page loaded http://127.0.0.1:1/next");
    EXPECT_EQ(written, expected);

    // At exit, what is still counted.
    EXPECT_EQ(budget.summaries(), (std::vector<std::string> { "left out: 95 more \"refused\" lines" }));
    EXPECT_TRUE(budget.summaries().empty());
}

// A few lines per page, a few more over all pages: a page that changes its
// address with each reload is still bounded, and one page's flood leaves the
// next page its own lines.
TEST(PageLineBudget, PerPageAndOverAllPages)
{
    FakeClock time;
    PageLineBudget budget(time.clock());
    std::size_t written = 0;
    for (int i = 0; i < 40; ++i)
        written += budget.admit("refused http://127.0.0.2/frame" + std::to_string(i), "http://127.0.0.1:1/frames.html").size();
    EXPECT_EQ(written, PageLineBudget::lines_per_stretch);
    EXPECT_EQ(budget.admit("refused mailto:a@127.0.0.2", "http://127.0.0.1:1/mail.html").size(), 1u);
    for (int i = 0; i < 100; ++i)
        written += budget.admit("page loaded http://127.0.0.1:1/" + std::to_string(i), "http://127.0.0.1:1/" + std::to_string(i)).size();
    EXPECT_EQ(written, PageLineBudget::lines_per_stretch + PageLineBudget::lines_per_stretch_all);
    time.now += PageLineBudget::stretch;
    auto next = budget.admit("page loaded http://127.0.0.1:1/again", "http://127.0.0.1:1/again");
    EXPECT_EQ(next, (std::vector<std::string> { "left out: 80 more \"page loaded\" lines", "page loaded http://127.0.0.1:1/again" }));
}

TEST(DiagnosticLogBounds, AFloodOfPageLinesLeavesAFewAndTheCount)
{
    TempDir dir;
    std::optional<fs::path> where = dir / "desktop.log";
    DiagnosticLog log([&] { return where; });
    for (int i = 0; i < 1000; ++i)
        log.write_page_line("refused mailto:m" + std::to_string(i) + "@127.0.0.2");
    log.write("workbench ready"); // not a page line: never left out
    log.finish();
    auto found = messages(dir / "desktop.log");
    ASSERT_EQ(found.size(), 7u) << test_support::read_file(dir / "desktop.log");
    EXPECT_EQ(found[0], "refused mailto:m0@127.0.0.2");
    EXPECT_EQ(found[4], "refused mailto:m4@127.0.0.2");
    EXPECT_EQ(found[5], "workbench ready");
    EXPECT_EQ(found[6], "left out: 995 more \"refused\" lines");
}

// Lines go on past the limit: the file is moved aside at a line's end, once,
// and the new file begins with a whole line.
TEST(LogRotationWhileRunning, PastTheLimitTheLogMovesAsideAtALineEnd)
{
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    const std::string big(64 * 1024, 'x');
    for (int i = 0; i < 70; ++i)
        write_log_line(log, std::to_string(i) + " " + big);
    ASSERT_TRUE(fs::exists(dir / "desktop.log.old"));
    EXPECT_GT(fs::file_size(dir / "desktop.log.old"), rotation_limit);
    EXPECT_LT(fs::file_size(dir / "desktop.log.old"), rotation_limit + 2 * big.size());
    EXPECT_LT(fs::file_size(log), rotation_limit);

    auto old_lines = messages(dir / "desktop.log.old");
    auto new_lines = messages(log);
    ASSERT_FALSE(new_lines.empty());
    EXPECT_EQ(old_lines.size() + new_lines.size(), 70u);
    EXPECT_EQ(old_lines.front(), "0 " + big);
    EXPECT_EQ(new_lines.back(), "69 " + big);
    for (const auto& line : new_lines)
        EXPECT_NE(line.front(), '!');
    EXPECT_EQ(test_support::read_file(dir / "desktop.log.old").back(), '\n');
}

// An engine's error output reaches the file through the log's writer and is
// rotated with it, rather than growing the old generation. (With a budget
// large enough to let it grow that far.)
TEST(LogRotationWhileRunning, EngineOutputIsRotatedWithTheLog)
{
    set_engine_output_budget({ std::size_t(1) << 40, std::size_t(1) << 40 });
    struct Restore {
        ~Restore() { set_engine_output_budget({}); }
    } restore;
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    write_log_line(log, "before");
    platform::Command command;
    command.program = "/bin/sh";
    command.args = { "-c", "i=0; while [ $i -lt 5000 ]; do printf '%01000d\\n' $i >&2; i=$((i+1)); done" };
    command.stderr_ = child_log_sink(log);
    auto spawned = platform::spawn(command);
    ASSERT_TRUE(std::holds_alternative<platform::ChildProcess>(spawned));
    command = platform::Command(); // the child holds the only write end now
    std::get<platform::ChildProcess>(spawned).wait();
    write_log_line(log, "after");

    ASSERT_TRUE(fs::exists(dir / "desktop.log.old"));
    EXPECT_LT(fs::file_size(dir / "desktop.log.old"), rotation_limit + 20000);
    std::string rest = test_support::read_file(log);
    EXPECT_LT(rest.size(), rotation_limit);
    EXPECT_TRUE(lines_of(rest).back().ends_with("] after"));
    // Every engine line is whole, in either file.
    for (const auto& file : { log, dir / "desktop.log.old" })
        for (const auto& line : lines_of(test_support::read_file(file)))
            EXPECT_TRUE(line.size() == 1001 - 1 || line.rfind("[desktop ", 0) == 0) << line.substr(0, 40);
}

// While the writer waits for the file (here: for the lock another copy of
// the program holds while it rotates), a writer on the UI thread does not.
TEST(LogWriter, WritingNeverWaitsForTheFile)
{
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    test_support::write_file(log, std::string(rotation_limit + 1, 'o') + "\n");
    platform::UniqueFd held(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    std::optional<fs::path> where = log;
    DiagnosticLog diagnostic([&] { return where; });
    diagnostic.write("page loaded http://127.0.0.1:1/");
    // Returned while the writer still waits for the lock: nothing written yet.
    EXPECT_EQ(fs::file_size(log), rotation_limit + 2);
    held.reset();
    diagnostic.wait_written();
    EXPECT_EQ(messages(log), (std::vector<std::string> { "page loaded http://127.0.0.1:1/" }));
}

// A write cut short (files limited in size, as on a full disk) leaves no
// line glued to its torn start: the next line starts on a line of its own.
TEST(LogOnAFullDisk, AShortWriteIsFollowedByAWholeLine)
{
    TempDir dir;
    const fs::path log = dir / "desktop.log";
    test_support::write_file(log, "first line\n");
    std::string helper = LOG_HELPER;
    std::string limited = helper + " limited-write 30 '" + log.string() + "' 'this line does not fit the file'";
    ASSERT_EQ(std::system(limited.c_str()), 0);
    write_log_line(log, "after the disk had room");
    auto found = messages(log);
    ASSERT_GE(found.size(), 2u) << test_support::read_file(log);
    EXPECT_EQ(found.front(), "!first line!");
    EXPECT_EQ(found.back(), "after the disk had room");
    for (std::size_t i = 1; i + 1 < found.size(); ++i)
        EXPECT_EQ(found[i].rfind("![desktop ", 0), 0u) << "only a torn start may stand between: " << found[i];
}

// A real file system filled to its last bytes: the line that does not fit is
// left out whole, and once there is room lines go on whole.
TEST(LogOnAFullDisk, AFullTmpfsDropsTheLineWhole)
{
    TempDir dir;
    fs::create_directory(dir / "mnt");
    const std::string script = "set -e; mount -t tmpfs -o size=64k none \"$D\"; "
                               "head -c 61439 /dev/zero > \"$D/filler\"; "
                               "for i in 1 2 3 4 5 6; do \"$H\" write \"$D/desktop.log\" \"line $i $(printf '%0990d' 0)\"; done; "
                               "rm \"$D/filler\"; \"$H\" write \"$D/desktop.log\" 'room again'; cp \"$D/desktop.log\" \"$O\"";
    std::string command = "D='" + (dir / "mnt").string() + "' H='" + LOG_HELPER + "' O='" + (dir / "copy.log").string()
        + "' unshare -r -m sh -c '" + std::regex_replace(script, std::regex("'"), "'\\''") + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "no private tmpfs can be mounted here";
    auto found = messages(dir / "copy.log");
    ASSERT_GE(found.size(), 2u);
    EXPECT_LT(found.size(), 7u) << "the disk was full, yet every line fit";
    for (std::size_t i = 0; i + 1 < found.size(); ++i)
        EXPECT_EQ(found[i], "line " + std::to_string(i + 1) + " " + std::string(990, '0'));
    EXPECT_EQ(found.back(), "room again");
}
