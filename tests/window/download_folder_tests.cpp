// Where the save dialog starts.

#include "window/downloads/download_folder.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using window::download_folder;

TEST(DownloadFolder, TheDesktopsFolderThenDownloadsInTheHomeThenTheHome)
{
    test_support::TempDir home;
    std::filesystem::create_directories(home / "下载");
    const std::string named = (home / "下载").string();
    // Never created, so it stands for a setting that names a missing folder.
    const std::string gone = (home / "gone").string();

    // No ~/Downloads yet.
    EXPECT_EQ(download_folder(nullptr, home.path()), home.path());
    // An empty setting counts as none, just like a null one.
    EXPECT_EQ(download_folder("", home.path()), home.path());
    EXPECT_EQ(download_folder(named.c_str(), home.path()), home / "下载");

    // Made only now, because the checks above need a home without it.
    std::filesystem::create_directories(home / "Downloads");
    EXPECT_EQ(download_folder(nullptr, home.path()), home / "Downloads") << "the desktop names none";
    EXPECT_EQ(download_folder(gone.c_str(), home.path()), home / "Downloads") << "the named one is gone";
    EXPECT_EQ(download_folder(named.c_str(), home.path()), home / "下载") << "the desktop's own choice wins";

    // A file called Downloads is no folder.
    test_support::TempDir other;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // folder is looked up.
    std::ofstream(other / "Downloads") << "x";
    EXPECT_EQ(download_folder(nullptr, other.path()), other.path());
}
