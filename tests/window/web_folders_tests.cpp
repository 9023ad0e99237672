// Where WebKit keeps its cache and data: each candidate tried for what WebKit
// will do there, and the choice made from what was found, with the lines the
// log gets and the reason the page sandbox cannot run when nothing serves.

#include "platform/own_folder.h"
#include "platform/private_temp_folder.h"
#include "window/app/web_folders.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using window::choose_web_folders;
using window::FolderFinding;
using window::try_web_folder;
using window::WebFolderFindings;
using test_support::TempDir;
namespace fs = std::filesystem;

namespace {

FolderFinding fine(const char* path) { return { path, false, {} }; }
FolderFinding bad(const char* path, const char* why) { return { path, false, why }; }
FolderFinding linked(const char* path) { return { path, true, std::string(path) + " is a symbolic link" }; }

TEST(ChooseWebFolders, FromWhatWasFound)
{
    struct Case {
        const char* name;
        WebFolderFindings found;
        std::optional<fs::path> data;
        std::optional<fs::path> cache;
        bool data_refused;
        std::string blocker;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        { "the usual folders", { fine("/d/app"), fine("/c/app"), std::nullopt, std::nullopt }, "/d/app", "/c/app",
            false, "", {} },
        { "a full cache moves to the private folder",
            { fine("/d/app"), bad("/c/app", "/c/app: No space left on device (os error 28)"), fine("/t/app-1"),
                std::nullopt },
            "/d/app", "/t/app-1", false, "",
            { "web cache moved to /t/app-1 (/c/app: No space left on device (os error 28))" } },
        { "no cache folder at all", { fine("/d/app"), std::nullopt, fine("/t/app-1"), std::nullopt }, "/d/app",
            "/t/app-1", false, "", { "web cache moved to /t/app-1 (no cache folder)" } },
        // WebKit is left no default to fall back on: the refused folder.
        { "nowhere for the cache: no sandbox, and everything in memory",
            { fine("/d/app"), bad("/c/app", "/c/app is not named in UTF-8"),
                bad("/t/app-1", "/t/app-1 is not this user's private folder"), std::nullopt },
            std::nullopt, std::nullopt, false,
            "no folder for the web cache: /c/app is not named in UTF-8; /t/app-1 is not this user's private folder",
            { "web data kept in memory only: no folder for the web cache" } },
        { "a data folder that cannot be written keeps the data in memory",
            { bad("/d/app", "/d/app has less than 1 MiB free"), fine("/c/app"), std::nullopt, std::nullopt },
            std::nullopt, "/c/app", false, "", { "web data kept in memory only: /d/app has less than 1 MiB free" } },
        { "a linked data folder is refused once",
            { linked("/d/app"), fine("/c/app"), std::nullopt, std::nullopt }, std::nullopt, "/c/app", true, "",
            { "data folder refused: /d/app is a symbolic link; nothing is kept there" } },
        { "no data folder", { std::nullopt, fine("/c/app"), std::nullopt, std::nullopt }, std::nullopt, "/c/app",
            false, "", { "web data kept in memory only: no data folder" } },
        { "a full runtime folder: no sandbox",
            { fine("/d/app"), fine("/c/app"), std::nullopt, bad("/run/user/1", "/run/user/1: No space left on device (os error 28)") },
            "/d/app", "/c/app", false, "runtime folder /run/user/1: No space left on device (os error 28)", {} },
        { "a usable runtime folder", { fine("/d/app"), fine("/c/app"), std::nullopt, fine("/run/user/1") }, "/d/app",
            "/c/app", false, "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chosen = choose_web_folders(c.found);
        EXPECT_EQ(chosen.data, c.data);
        EXPECT_EQ(chosen.cache, c.cache);
        EXPECT_EQ(chosen.data_refused, c.data_refused);
        EXPECT_EQ(chosen.sandbox_blocker, c.blocker);
        EXPECT_EQ(chosen.notes, c.notes);
    }
}

TEST(TryWebFolder, TriesWhatWebKitWillDoThere)
{
    TempDir dir;
    fs::create_directories(dir / "user/elsewhere");
    fs::create_directory_symlink(dir / "user/elsewhere", dir / "user/linked");
    fs::create_directories(dir / "user/theirs");
    fs::create_directory_symlink(dir / "user/theirs", dir / "user/their-link");
    fs::create_directories(dir / "shared");
    ::mkdir((dir / "shared/open-1").c_str(), 0755);
    ::chmod((dir / "shared/open-1").c_str(), 0755);

    struct Case {
        const char* name;
        fs::path path;
        int own;
        bool private_to_user;
        bool usable;
        bool linked;
        std::string says; // what the reason ends with
    };
    const Case cases[] = {
        { "a new folder is made and used", dir / "user/app", 1, false, true, false, "" },
        { "below a missing base", dir / "missing/base/app", 1, false, true, false, "" },
        { "a link in place of the folder", dir / "user/linked", 1, false, false, true, " is a symbolic link" },
        { "a link above, among the program's own names", dir / "user/linked/app", 2, false, false, true,
            " is a symbolic link" },
        { "a link above, in the user's part", dir / "user/their-link/app", 1, false, true, false, "" },
        { "a name that is not UTF-8", dir / "user/\xd6\xf7\xc4\xbf/app", 1, false, false, false,
            " is not named in UTF-8" },
        { "a private folder is made 0700", dir / "shared/private-1", 1, true, true, false, "" },
        { "a shared folder another could have made", dir / "shared/open-1", 1, true, false, false,
            " is not this user's private folder" },
        { "a file where the folder should be", dir / "user/file", 1, false, false, false, "Not a directory (os error 20)" },
    };
    test_support::write_file(dir / "user/file", "not a folder\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = try_web_folder(c.path, c.own, c.private_to_user);
        EXPECT_EQ(found.unusable.empty(), c.usable) << found.unusable;
        EXPECT_EQ(found.linked, c.linked);
        EXPECT_TRUE(found.unusable.ends_with(c.says)) << found.unusable;
        if (c.usable) {
            EXPECT_TRUE(fs::is_directory(c.path));
        }
    }
    EXPECT_TRUE(fs::is_empty(dir / "user/elsewhere")) << "made or written through the link";
    struct stat info {};
    ASSERT_EQ(::stat((dir / "shared/private-1").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The private folder in a shared temporary folder is made fresh each time,
// under a name no one knew: whatever another user put under the names they
// could guess is left alone, and folders of earlier starts that no process
// holds go, while one still held stays.
TEST(PrivateTempFolder, IsMadeFreshAndNoOneElsesNameIsTaken)
{
    TempDir dir;
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    fs::create_directories(dir / "elsewhere");
    // What another user could have made first, under the names a guess gives.
    ::mkdir((temp / "app-1").c_str(), 0777);
    ::chmod((temp / "app-1").c_str(), 0777);
    fs::create_directory_symlink(dir / "elsewhere", temp / "app-1-linked");
    test_support::write_file(temp / "app-1-AAAAAA", "a file\n");
    // A folder of another user's under a name of the pattern, not held.
    const fs::path theirs = temp / "app-1-BBBBBB";
    fs::create_directories(theirs);
    ::chmod(theirs.c_str(), 0700);
    test_support::write_file(theirs / ".in-use", "");
    const bool other_owner = ::geteuid() == 0 && ::chown(theirs.c_str(), 4242, 4242) == 0;

    auto first = platform::make_private_temp_folder(temp, "app-1-");
    ASSERT_TRUE(first.path) << first.refusal;
    EXPECT_EQ(first.path->parent_path(), temp);
    EXPECT_TRUE(first.path->filename().string().starts_with("app-1-"));
    struct stat info {};
    ASSERT_EQ(::lstat(first.path->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(try_web_folder(*first.path, 0, true).unusable.empty());

    // A second start while the first holds its folder: a folder of its own.
    auto second = platform::make_private_temp_folder(temp, "app-1-");
    ASSERT_TRUE(second.path) << second.refusal;
    EXPECT_NE(*second.path, *first.path);
    EXPECT_TRUE(fs::is_directory(*first.path)) << "a folder still in use was removed";

    // A folder left by a start that has ended (no one holds its marker),
    // with what WebKit left in it, goes at the next start.
    const fs::path left_over = temp / "app-1-Zz9Zz9";
    fs::create_directories(left_over / "WebKitCache/Version 16");
    ::chmod(left_over.c_str(), 0700);
    test_support::write_file(left_over / ".in-use", "");
    test_support::write_file(left_over / "WebKitCache/Version 16/salt", "x");
    fs::create_directory_symlink(dir / "elsewhere", left_over / "a-link");
    auto third = platform::make_private_temp_folder(temp, "app-1-");
    ASSERT_TRUE(third.path) << third.refusal;
    EXPECT_FALSE(fs::exists(left_over));
    EXPECT_TRUE(fs::is_directory(*first.path));
    EXPECT_TRUE(fs::is_directory(*second.path));

    // Another's things are as they were, and nothing went through the link.
    EXPECT_TRUE(fs::is_directory(temp / "app-1"));
    EXPECT_TRUE(fs::is_symlink(temp / "app-1-linked"));
    EXPECT_EQ(test_support::read_file(temp / "app-1-AAAAAA"), "a file\n");
    if (other_owner) {
        EXPECT_TRUE(fs::exists(theirs / ".in-use")) << "another user's folder was removed";
    }
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(OwnFolder, OpensNoLinkAmongTheProgramsNames)
{
    TempDir dir;
    fs::create_directories(dir / "base/elsewhere");
    fs::create_directory_symlink(dir / "base/elsewhere", dir / "base/app");
    auto refused = platform::open_own_folder(dir / "base", { "app", "logs" }, true);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.linked);
    EXPECT_EQ(refused.refusal, (dir / "base/app").string() + " is a symbolic link");
    EXPECT_TRUE(fs::is_empty(dir / "base/elsewhere"));

    auto made = platform::open_own_folder(dir / "base/new/app/logs", 2, true);
    EXPECT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(dir / "base/new/app/logs"));
}

} // namespace
