// The window state file: read back as written, written atomically, and a
// missing, unreadable or damaged file giving defaults with a note.

#include "shell/window_state_file.h"
#include "shell/window_state_saver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace kestrum_desktop;
namespace fs = std::filesystem;

namespace {

// Runs the window state's load and save functions, and WindowStateSaver, against real files. The
// fixture makes a temporary folder for the test and removes it afterwards; the state file's own
// folder is left for the test to make, replace by a link or leave absent. A load gives an optional
// state with a note, a save an optional error, so an empty optional means failure for the one and
// success for the other. The last two tests check the saver after its scope has closed.
std::string text_of(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StateFile : public ::testing::Test {
protected:
    StateFile()
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a mutable string and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "kestrum-state-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        // Only the path is built here; the folder does not exist yet, so a save in a fresh test
        // has to create it.
        file = dir / "app.kestrum.desktop" / window_state_file_name;
    }
    // remove_all deletes a symbolic link itself and does not follow it.
    ~StateFile() override { fs::remove_all(dir); }
    void write(const std::string& text)
    {
        // The temporary stream closes at the end of its statement, so the text is on disk when
        // write() returns.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string text() const
    {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    fs::path file;
};

} // namespace

TEST_F(StateFile, ReadsBackWhatItWrote)
{
    struct Case {
        const char* name;
        window::WindowState state;
    };
    window::WindowState placed { 1100, 760, window::WindowPosition { 170, 90 }, false, 1.25 };
    window::WindowState unplaced { 1320, 880, std::nullopt, true, 1.0 };
    // Negative coordinates belong to a monitor left of or above the main one. 0.67 has no exact
    // binary form, so the saved text must parse back to the very same double.
    window::WindowState negative { 1000, 700, window::WindowPosition { -1280, -20 }, false, 0.67 };
    // All cases share one file, and the unplaced state follows a placed one: a position left over
    // from the earlier save would make the comparison fail.
    for (const Case& c : { Case { "placed", placed }, Case { "unplaced and maximised", unplaced }, Case { "left monitor", negative } }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(save_window_state(file, c.state).has_value());
        auto loaded = load_window_state(file);
        ASSERT_TRUE(loaded.state.has_value()) << loaded.note;
        EXPECT_EQ(*loaded.state, c.state);
        EXPECT_EQ(loaded.note, "");
    }
}

TEST_F(StateFile, ReplacesTheFileWithoutLeavingTemporaryFiles)
{
    // The old text is no valid state, so the save has to succeed without depending on what it
    // replaces.
    write("old contents");
    ASSERT_FALSE(save_window_state(file, { 1000, 700, std::nullopt, false, 1.0 }).has_value());
    EXPECT_NE(text().find("width=1000"), std::string::npos);
    // Counts whatever is in the folder, under any name: a temporary file left behind would make it
    // two.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(StateFile, MissingUnreadableOrDamagedGivesDefaultsAndANote)
{
    struct Case {
        const char* name;
        const char* contents; // nullptr: no file at all
        const char* note;
    };
    // The notes are compared as prefixes, so a case can pin down just the start of a reason, such
    // as "corrupt (zoom", and leave the rest of its wording open.
    const Case cases[] = {
        { "missing", nullptr, "window state: none saved, using defaults" },
        { "not a key file", "\x01\x02 garbage\n[window\n", "window state: corrupt (" },
        { "empty", "", "window state: corrupt (" },
        { "no width", "[window]\nheight=880\n", "window state: corrupt (" },
        { "width not a number", "[window]\nwidth=wide\nheight=880\n", "window state: corrupt (" },
        { "zero height", "[window]\nwidth=1320\nheight=0\n", "window state: corrupt (height out of range" },
        { "absurd width", "[window]\nwidth=99999999\nheight=880\n", "window state: corrupt (width out of range" },
        { "x without y", "[window]\nwidth=1320\nheight=880\nx=5\n", "window state: corrupt (" },
        { "maximized not a boolean", "[window]\nwidth=1320\nheight=880\nmaximized=perhaps\n", "window state: corrupt (" },
        { "zoom not a number", "[window]\nwidth=1320\nheight=880\nzoom=big\n", "window state: corrupt (" },
        { "zoom negative", "[window]\nwidth=1320\nheight=880\nzoom=-2\n", "window state: corrupt (zoom" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Does nothing when the file or its folder is absent, as in the first round.
        fs::remove_all(file);
        // A null pointer leaves no file, while "" creates one of zero bytes; the first must be
        // noted as none saved, the second as corrupt.
        if (c.contents)
            write(c.contents);
        auto loaded = load_window_state(file);
        EXPECT_FALSE(loaded.state.has_value());
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a prefix test.
        EXPECT_EQ(loaded.note.rfind(c.note, 0), 0u) << loaded.note;
        EXPECT_NE(loaded.note.find("using defaults"), std::string::npos);
    }
}

TEST_F(StateFile, AnUnreadableFileAndAnUnwritableFolderAreReported)
{
    fs::create_directories(file); // a folder where the file should be
    auto loaded = load_window_state(file);
    EXPECT_FALSE(loaded.state.has_value());
    EXPECT_EQ(loaded.note.rfind("window state: unreadable (", 0), 0u) << loaded.note;
    // The save meets the same obstacle and must return an error.
    EXPECT_TRUE(save_window_state(file, { 1000, 700, std::nullopt, false, 1.0 }).has_value());
}

// The data folder replaced by a link: the state is neither read nor written
// through it, whatever the link leads to.
TEST_F(StateFile, ALinkedDataFolderIsNeitherReadNorWritten)
{
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    // The linked folder holds a valid state, so a load that followed the link would succeed and be
    // noticed.
    std::ofstream(elsewhere / window_state_file_name) << "[window]\nwidth=1000\nheight=700\n";
    fs::create_directory_symlink(elsewhere, file.parent_path());

    auto loaded = load_window_state(file);
    EXPECT_FALSE(loaded.state.has_value());
    EXPECT_EQ(loaded.note, "window state: unreadable (its folder is a symbolic link), using defaults");
    // The width differs from the 1000 already there, so a write through the link would show in the
    // contents compared below.
    auto refused = save_window_state(file, { 1200, 800, std::nullopt, false, 1.0 });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, file.parent_path().string() + " is a symbolic link");
    // The names are collected as well as the contents, to catch a temporary file dropped in the
    // linked folder.
    std::vector<std::string> there;
    for (const auto& entry : fs::directory_iterator(elsewhere))
        there.push_back(entry.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string> { window_state_file_name });
    EXPECT_EQ(text_of(elsewhere / window_state_file_name), "[window]\nwidth=1000\nheight=700\n");
}

// Only a small regular file is read: a FIFO would block the open (and the
// whole start) for good, a huge file would be read into memory whole, and a
// link may lead anywhere. Each gives the defaults and one note, at once.
TEST_F(StateFile, OnlyASmallRegularFileIsRead)
{
    const std::string valid = "[window]\nwidth=1100\nheight=760\n";
    struct Case {
        const char* name;
        // Set-up is deferred to a function because the cases share one path, which must be cleared
        // before the next object is made there. An ASSERT inside leaves just that function, not
        // the test.
        std::function<void()> make;
        const char* note;
    };
    const Case cases[] = {
        { "a FIFO with no writer", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
            "window state: unreadable (not a regular file), using defaults" },
        { "a directory", [&] { fs::create_directories(file); },
            "window state: unreadable (not a regular file), using defaults" },
        { "a link to a valid state",
            [&] {
                // The target lies outside the state's folder and is valid, so the refusal can come
                // only from the link itself.
                std::ofstream(dir / "elsewhere.ini") << valid;
                fs::create_symlink(dir / "elsewhere.ini", file);
            },
            "window state: unreadable (a symbolic link), using defaults" },
        { "a dangling link", [&] { fs::create_symlink(dir / "nowhere.ini", file); },
            "window state: unreadable (a symbolic link), using defaults" },
        { "valid lines just past the cap",
            [&] { write(valid + std::string(window_state_size_cap, '#') + "\n"); },
            "window state: unreadable (larger than 4096 bytes), using defaults" },
        { "100 MB that starts as a valid state",
            [&] {
                write(valid);
                // Extends the file to 104857600 bytes, the added part reading as zeros, without
                // the test having to build that text in memory.
                fs::resize_file(file, 100u << 20);
            },
            "window state: unreadable (larger than 4096 bytes), using defaults" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // mkfifo and create_symlink fail on an existing path, so the previous case's object has to
        // go first.
        fs::remove_all(file);
        fs::create_directories(file.parent_path());
        c.make();
        auto loaded = load_window_state(file);
        EXPECT_FALSE(loaded.state.has_value());
        EXPECT_EQ(loaded.note, c.note);
    }
    // At the cap itself the file is still read.
    fs::remove_all(file);
    // The valid lines take 31 bytes, "#" and the line end 2 more. With a cap of 4096 that leaves
    // 4063 filler characters, for exactly 4096 bytes in all.
    std::string at_cap = valid + "#" + std::string(window_state_size_cap - valid.size() - 2, 'x') + "\n";
    ASSERT_EQ(at_cap.size(), window_state_size_cap);
    write(at_cap);
    auto loaded = load_window_state(file);
    ASSERT_TRUE(loaded.state.has_value()) << loaded.note;
    EXPECT_EQ(loaded.state->width, 1100);
}

TEST_F(StateFile, AZoomOutsideTheRangeIsClampedNotRefused)
{
    // 9 is above the upper limit and comes back as 3.0, unlike the negative zoom above, which is
    // refused as corrupt. The absent keys must read as no position and not maximised.
    write("[window]\nwidth=1320\nheight=880\nzoom=9\n");
    auto loaded = load_window_state(file);
    ASSERT_TRUE(loaded.state.has_value());
    EXPECT_EQ(loaded.state->zoom, 3.0);
    EXPECT_FALSE(loaded.state->position.has_value());
    EXPECT_FALSE(loaded.state->maximized);
}

TEST_F(StateFile, TheSaverWritesTheNewestStateAndFinishesBeforeItGoes)
{
    {
        WindowStateSaver saver(file, [](const std::string& error) { ADD_FAILURE() << error; });
        // Queues 101 states in quick succession. The test does not require the ones in between to
        // reach the disk, only the last, 1100.
        for (int width = 1000; width <= 1100; ++width)
            saver.save({ width, 700, std::nullopt, false, 1.0 });
    }
    // The saver is already destroyed here, so its destructor must have waited for the final write.
    auto loaded = load_window_state(file);
    ASSERT_TRUE(loaded.state.has_value()) << loaded.note;
    EXPECT_EQ(loaded.state->width, 1100);
}

TEST_F(StateFile, TheSaverReportsAFailedWrite)
{
    fs::create_directories(file); // a folder where the file should be
    // Declared outside the block so that it outlives the saver, whose callback may still run
    // during destruction.
    std::vector<std::string> failures;
    {
        WindowStateSaver saver(file, [&](const std::string& error) { failures.push_back(error); });
        saver.save({ 1000, 700, std::nullopt, false, 1.0 });
    }
    // One save gives exactly one report; the ASSERT also keeps front() from being called on an
    // empty vector.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures.front().empty());
}
