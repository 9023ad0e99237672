// Putting a download in place: hidden names that fit the file system, and
// moves that never replace a file, whatever the file system supports.

#include "window/downloads/file_placement.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <cstdlib>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using namespace window;
using test_support::TempDir;

TEST(TemporaryDownloadName, FitsTheLimitWithWebKitsSuffixAndNeverSplitsACharacter)
{
    const std::string chinese_81 = [] {
        std::string name;
        for (int i = 0; i < 81; ++i)
            name += "字";
        return name + ".txt";
    }(); // 247 bytes
    // The extras come to 26 bytes: 1 for the dot, 14 for .0123abcd.part and 11 for .wkdownload. At
    // a limit of 255 bytes the 5-byte name stays whole and the other three are cut; the Chinese
    // one has 229 bytes left, room for 76 characters of 3 bytes.
    const std::string names[] = { "a.txt", std::string(240, 'n'), std::string(255, 'n'), chinese_81 };
    for (const auto& name : names) {
        std::string temporary = temporary_download_name(name, "0123abcd");
        SCOPED_TRACE(name.size());
        EXPECT_LE(temporary.size() + std::string(".wkdownload").size(), longest_file_name);
        EXPECT_EQ(temporary.front(), '.');
        EXPECT_TRUE(temporary.ends_with(".0123abcd.part"));
        std::string kept = temporary.substr(1, temporary.size() - 1 - std::string(".0123abcd.part").size());
        EXPECT_EQ(name.rfind(kept, 0), 0u) << "the start of the name";
        // Made on a real file system, it is a name it takes.
        TempDir dir;
        test_support::write_file(dir / temporary, "x");
        EXPECT_TRUE(fs::exists(dir / temporary));
        test_support::write_file(dir / (temporary + ".wkdownload"), "x");
        EXPECT_TRUE(fs::exists(dir / (temporary + ".wkdownload")));
        // Whole characters only: the cut falls before a character's first byte.
        if (kept.size() < name.size()) {
            // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for
            // them alone. The first dropped byte must not be one, or the kept part would end
            // inside a character.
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
        EXPECT_FALSE(fs::exists(dir / ".part"));

        test_support::write_file(dir / ".part", "new bytes");
        test_support::write_file(dir / "taken.bin", "the user's");
        auto refused = move_without_replacing(dir / ".part", dir / "taken.bin", way);
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, "the file " + (dir / "taken.bin").string() + " appeared meanwhile");
        EXPECT_EQ(test_support::read_file(dir / "taken.bin"), "the user's");
        // A refusal has to leave the source too, or the download would be lost with no copy under
        // either name.
        EXPECT_EQ(test_support::read_file(dir / ".part"), "new bytes");
    }
}

// A FUSE file system without RENAME_NOREPLACE (bindfs): a download to a new
// name still arrives, and a taken name is still refused.
TEST(MoveWithoutReplacing, OnAFileSystemWithoutNoReplaceRename)
{
    // Locals go in reverse order, so unmount ends the mount before either folder goes. It is made
    // only after bindfs succeeded, so a skipped test unmounts nothing.
    TempDir backing;
    TempDir mount;
    std::string command = "bindfs '" + backing.path().string() + "' '" + mount.path().string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "bindfs cannot mount here";
    struct Unmount {
        std::string where;
        // umount runs only where fusermount fails or is absent. The ! uses the result, since GCC
        // can still warn about an ignored one under a plain cast to void.
        ~Unmount() { (void)!std::system(("fusermount -u '" + where + "' 2>/dev/null || umount '" + where + "'").c_str()); }
    } unmount { mount.path().string() };

    test_support::write_file(mount / ".probe", "x");
    // Shows that the mount really lacks the flag before the moves count as proof; the probe has
    // its own names, so it leaves .part and free.bin alone.
    ASSERT_NE(::renameat2(AT_FDCWD, (mount / ".probe").c_str(), AT_FDCWD, (mount / "probe").c_str(), RENAME_NOREPLACE), 0)
        << "this FUSE mount supports RENAME_NOREPLACE: nothing to show";

    test_support::write_file(mount / ".part", "new bytes");
    // No way is given here, so the function has to find one that works on this mount by itself.
    // The result is read from the backing folder, beneath FUSE.
    EXPECT_EQ(move_without_replacing(mount / ".part", mount / "free.bin"), std::nullopt);
    EXPECT_EQ(test_support::read_file(backing / "free.bin"), "new bytes");
    EXPECT_FALSE(fs::exists(backing / ".part"));

    test_support::write_file(mount / ".part", "new bytes");
    test_support::write_file(mount / "taken.bin", "the user's");
    EXPECT_TRUE(move_without_replacing(mount / ".part", mount / "taken.bin"));
    EXPECT_EQ(test_support::read_file(backing / "taken.bin"), "the user's");
}

// A file the user chose to replace goes to the trash; where the trash
// cannot take it, neither file is lost: the new one goes beside the old.
TEST(PlaceReplacing, TheOldFileGoesToTheTrashOrBothAreKeptBesideIt)
{
    const std::string refusal = "Unable to trash file thesis.odt: Unable to find or create trash directory";
    struct Case {
        std::string what;
        std::string target;                    // the chosen name, whose file is there
        std::vector<std::string> also_there;  // other files in the folder
        bool trash_takes_it;
        std::string saved_as;                  // where the new file ends
    };
    const Case cases[] = {
        { "the trash takes it", "thesis.odt", {}, true, "thesis.odt" },
        { "refused", "thesis.odt", {}, false, "thesis (1).odt" },
        { "refused, numbers taken", "thesis.odt", { "thesis (1).odt", "thesis (2).odt" }, false, "thesis (3).odt" },
        { "refused, no extension", "notes", {}, false, "notes (1)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, trash;
        auto target = dir / c.target;
        test_support::write_file(target, "old bytes");
        for (const auto& name : c.also_there)
            test_support::write_file(dir / name, "other bytes");
        test_support::write_file(dir / ".part", "new bytes");
        std::vector<fs::path> asked;
        // Answers as place_replacing expects of a trash: nullopt once the file is gone from its
        // place, or the reason it was refused. The accepting case really moves the file, which
        // frees the name for the new one.
        ToTrash to_trash = [&](const fs::path& path) -> std::optional<std::string> {
            asked.push_back(path);
            if (!c.trash_takes_it)
                return refusal;
            fs::rename(path, trash / path.filename());
            return std::nullopt;
        };

        auto result = place_replacing(dir / ".part", target, to_trash);
        ASSERT_TRUE(std::holds_alternative<Placed>(result)) << std::get<std::string>(result);
        const auto& placed = std::get<Placed>(result);
        // One request, for the chosen file alone: looking for a free numbered name must not send
        // further files to the trash.
        EXPECT_EQ(asked, std::vector<fs::path> { target });
        EXPECT_EQ(placed.path, dir / c.saved_as);
        EXPECT_EQ(test_support::read_file(placed.path), "new bytes");
        EXPECT_FALSE(fs::exists(dir / ".part"));
        EXPECT_EQ(placed.kept_both, !c.trash_takes_it);
        if (c.trash_takes_it) {
            EXPECT_EQ(placed.how, "the replaced file is in the trash");
            EXPECT_EQ(test_support::read_file(trash / c.target), "old bytes");
        } else {
            EXPECT_EQ(placed.how, target.string() + " kept, the trash could not take it: " + refusal);
            EXPECT_EQ(test_support::read_file(target), "old bytes");
        }
        for (const auto& name : c.also_there)
            EXPECT_EQ(test_support::read_file(dir / name), "other bytes");
    }
}

TEST(NumberedName, PutsTheNumberBeforeTheExtensionAndFitsTheLimit)
{
    EXPECT_EQ(numbered_name("/d/thesis.odt", 1), fs::path("/d/thesis (1).odt"));
    EXPECT_EQ(numbered_name("/d/archive.tar.gz", 2), fs::path("/d/archive.tar (2).gz"));
    // A leading dot starts no extension, so the number goes at the end.
    EXPECT_EQ(numbered_name("/d/.profile", 1), fs::path("/d/.profile (1)"));
    std::string chinese;
    for (int i = 0; i < 83; ++i)
        chinese += "字";
    // Both need cutting at a limit of 255 bytes. The first has 255 and the number adds 5, so five
    // n's go; the second has 83 × 3 + 4 = 253, would come to 258, and loses one whole character to
    // end at exactly 255.
    for (const std::string& name : { std::string(251, 'n') + ".bin", chinese + ".txt" }) {
        SCOPED_TRACE(name.size());
        std::string numbered = numbered_name(fs::path("/d") / name, 12).filename().string();
        EXPECT_LE(numbered.size(), longest_file_name);
        EXPECT_TRUE(numbered.ends_with(" (12)" + fs::path(name).extension().string())) << numbered;
        std::string kept = numbered.substr(0, numbered.size() - std::string(" (12)").size() - fs::path(name).extension().string().size());
        EXPECT_EQ(name.rfind(kept, 0), 0u) << "the start of the name";
        if (kept.size() < name.size()) {
            EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << "whole characters only";
        }
    }
}
