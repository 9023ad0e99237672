// The program's own folders above the log replaced by links (here to a
// folder standing in for /etc): nothing is written, created or renamed
// through them, as with a linked log file; the log goes to the temporary
// folder instead, where the refusal can be read.

#include "log/log.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

// Every file under `folder`, with its size.
std::map<std::string, std::uintmax_t> contents(const fs::path& folder)
{
    std::map<std::string, std::uintmax_t> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return found;
}

} // namespace

TEST(LinkedLogFolder, IsRefusedLikeALinkedFile)
{
    struct Case {
        std::string linked; // the folder, under the data folder, that is a link
    } cases[] = { { "app.kestrum.desktop/logs" }, { "app.kestrum.desktop" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked);
        TempDir data;
        TempDir elsewhere;
        TempDir temporary;
        // What the link leads to: an oversized log that rotation would move.
        fs::create_directories(elsewhere / "logs");
        test_support::write_file(elsewhere / "desktop.log", std::string(4'194'305, 'e'));
        test_support::write_file(elsewhere / "logs/desktop.log", std::string(4'194'305, 'e'));
        auto before = contents(elsewhere.path());
        fs::create_directories((data / c.linked).parent_path());
        fs::create_directory_symlink(elsewhere.path(), data / c.linked);

        test_support::EnvGuard env;
        env.set("XDG_DATA_HOME", data.path().string());
        env.set("TMPDIR", temporary.path().string());
        fs::path log = kestrum_desktop::settle_log_path(platform::PathService("app.kestrum.desktop", "Kestrum"));
        EXPECT_EQ(log, temporary / "kestrum-desktop.log");
        kestrum_desktop::write_log_line(log, "workbench ready");
        EXPECT_TRUE(test_support::read_file(log).ends_with("] workbench ready\n"));

        // A path inside the linked folder itself is refused as before.
        const fs::path inside = data / "app.kestrum.desktop/logs/desktop.log";
        kestrum_desktop::write_log_line(inside, "workbench ready");
        platform::Stdio sink = kestrum_desktop::child_log_sink(inside);
        EXPECT_EQ(sink.kind(), platform::Stdio::Kind::Null);

        EXPECT_EQ(contents(elsewhere.path()), before) << "written, created or renamed through the link";
        EXPECT_TRUE(fs::is_symlink(data / c.linked));
    }
}

// The usual case still works, from an empty data folder.
TEST(LinkedLogFolder, PlainFoldersAreCreatedAndWritten)
{
    TempDir data;
    test_support::EnvGuard env;
    env.set("XDG_DATA_HOME", data.path().string());
    fs::path log = kestrum_desktop::settle_log_path(platform::PathService("app.kestrum.desktop", "Kestrum"));
    kestrum_desktop::write_log_line(log, "workbench ready");
    EXPECT_TRUE(test_support::read_file(data / "app.kestrum.desktop/logs/desktop.log").ends_with("] workbench ready\n"));
}
