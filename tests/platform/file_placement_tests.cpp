// Putting a download in place: hidden names that fit the file system, and
// moves that never replace a file, whatever the file system supports.

#include "platform/file_placement.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace platform;
using test_support::TempDir;

TEST(TemporaryDownloadName, FitsTheLimitWithWebKitsSuffixAndNeverSplitsACharacter)
{
    // Each of the 81 characters takes three bytes in UTF-8, so 243 bytes and the four of ".txt"
    // make 247. A cut by bytes alone could land inside a character.
    const std::string chinese_81 = [] {
        std::string name;
        for (int i = 0; i < 81; ++i)
            name += "字";
        return name + ".txt";
    }(); // 247 bytes
    const std::string names[] = { "a.txt", std::string(240, 'n'), std::string(255, 'n'), chinese_81 };
    for (const auto& name : names) {
        std::string temporary = temporary_download_name(name, "0123abcd");
        SCOPED_TRACE(name.size());
        // The engine's suffix is added to the temporary name later, so its 11 bytes must fit
        // within the limit as well.
        EXPECT_LE(temporary.size() + std::string(".wkdownload").size(), longest_file_name);
        EXPECT_EQ(temporary.front(), '.');
        EXPECT_TRUE(temporary.ends_with(".0123abcd.part"));
        // Strips the leading dot and the 14 bytes of tag and ending. For "a.txt" the temporary
        // name has 20 bytes, which leaves 20 - 1 - 14 = 5, the whole name.
        std::string kept = temporary.substr(1, temporary.size() - 1 - std::string(".0123abcd.part").size());
        // A search backwards from position 0 can match only there, which makes this a prefix test.
        EXPECT_EQ(name.rfind(kept, 0), 0u) << "the start of the name";
        // Made on a real file system, it is a name it takes.
        TempDir dir;
        test_support::write_file(dir / temporary, "x");
        EXPECT_TRUE(fs::exists(dir / temporary));
        test_support::write_file(dir / (temporary + ".wkdownload"), "x");
        EXPECT_TRUE(fs::exists(dir / (temporary + ".wkdownload")));
        // Whole characters only: the cut falls before a character's first byte.
        if (kept.size() < name.size()) {
            // Later bytes of a UTF-8 character have the top bits 10, so the first byte cut off
            // must not. For "字" (E5 AD 97) a cut before E5 passes, and one before AD fails.
            EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80);
        }
    }
    EXPECT_EQ(temporary_download_name("a.txt", "tag"), ".a.txt.tag.part");
}

TEST(MoveWithoutReplacing, EachWayMovesToAFreeNameAndRefusesATakenOne)
{
    const NoReplaceMove ways[] = { NoReplaceMove::Rename, NoReplaceMove::Link, NoReplaceMove::Exclusive };
    for (auto way : ways) {
        SCOPED_TRACE(static_cast<int>(way));
        TempDir dir;
        test_support::write_file(dir / ".part", "new bytes");
        EXPECT_EQ(move_without_replacing(dir / ".part", dir / "free.bin", way), std::nullopt);
        EXPECT_EQ(test_support::read_file(dir / "free.bin"), "new bytes");
        // The old name must go too; a hard link alone would leave both.
        EXPECT_FALSE(fs::exists(dir / ".part"));

        test_support::write_file(dir / ".part", "new bytes");
        test_support::write_file(dir / "taken.bin", "the user's");
        auto refused = move_without_replacing(dir / ".part", dir / "taken.bin", way);
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, "the file " + (dir / "taken.bin").string() + " appeared meanwhile");
        EXPECT_EQ(test_support::read_file(dir / "taken.bin"), "the user's");
        // A refused move leaves the download under its temporary name, so its bytes are not lost.
        EXPECT_EQ(test_support::read_file(dir / ".part"), "new bytes");
    }
}

// A FUSE file system without RENAME_NOREPLACE (bindfs): a download to a new
// name still arrives, and a taken name is still refused.
TEST(MoveWithoutReplacing, OnAFileSystemWithoutNoReplaceRename)
{
    TempDir backing;
    TempDir mount;
    std::string command = "bindfs '" + backing.path().string() + "' '" + mount.path().string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "bindfs cannot mount here";
    // Declared after both folders and so destroyed before them: the mount is released before
    // either folder is cleaned up, also when an assertion leaves the test early.
    struct Unmount {
        std::string where;
        ~Unmount() { (void)!std::system(("fusermount -u '" + where + "' 2>/dev/null || umount '" + where + "'").c_str()); }
    } unmount { mount.path().string() };

    test_support::write_file(mount / ".probe", "x");
    // "probe" is a free name, so a failure here comes from the flag and not from a taken target.
    // Were the rename to succeed, the checks below would not reach the fallback.
    ASSERT_NE(::renameat2(AT_FDCWD, (mount / ".probe").c_str(), AT_FDCWD, (mount / "probe").c_str(), RENAME_NOREPLACE), 0)
        << "this FUSE mount supports RENAME_NOREPLACE: nothing to show";

    test_support::write_file(mount / ".part", "new bytes");
    // No way is named here, so the function itself has to find one that works on this mount.
    EXPECT_EQ(move_without_replacing(mount / ".part", mount / "free.bin"), std::nullopt);
    // Read through the backing folder, to show that the bytes arrived beneath the mount.
    EXPECT_EQ(test_support::read_file(backing / "free.bin"), "new bytes");
    EXPECT_FALSE(fs::exists(backing / ".part"));

    test_support::write_file(mount / ".part", "new bytes");
    test_support::write_file(mount / "taken.bin", "the user's");
    EXPECT_TRUE(move_without_replacing(mount / ".part", mount / "taken.bin"));
    EXPECT_EQ(test_support::read_file(backing / "taken.bin"), "the user's");
}
