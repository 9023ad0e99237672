// A download's new file: written whole, never over another file.

#include "window/downloads/new_file.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>

using namespace window;
using test_support::read_file;
using test_support::TempDir;

// Writes new files in a temporary folder and checks that a taken name, a link or a stop requested
// beforehand gives an error and leaves nothing changed.
TEST(NewFile, IsWrittenWholeAndNeverOverAnotherFile)
{
    TempDir dir;
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 13);
    EXPECT_EQ(write_new_file(dir / "new.bin", bytes), std::nullopt);
    EXPECT_EQ(read_file(dir / "new.bin"), bytes);

    std::ofstream(dir / "taken.bin") << "the user's";
    // The link's target does not exist, so a write that followed the link would create
    // elsewhere.bin, which the check below would find.
    std::filesystem::create_symlink(dir / "elsewhere.bin", dir / "link.bin");
    for (const char* name : { "taken.bin", "link.bin" }) {
        SCOPED_TRACE(name);
        EXPECT_NE(write_new_file(dir / name, bytes), std::nullopt);
    }
    EXPECT_EQ(read_file(dir / "taken.bin"), "the user's");
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.bin"));

    std::stop_source stop;
    stop.request_stop();
    // The stop is already requested, so not even an empty file may be left.
    EXPECT_NE(write_new_file(dir / "stopped.bin", bytes, stop.get_token()), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / "stopped.bin"));
}
