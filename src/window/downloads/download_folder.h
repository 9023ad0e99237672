#pragma once

#include <filesystem>

namespace window {

// Where a save dialog starts: the download folder the desktop names (its
// user-dirs setting) when it exists; when the desktop names none, or names
// one that is gone, "Downloads" in the home folder when it exists; else the
// home folder itself.
std::filesystem::path download_folder(const char* desktop_named, const std::filesystem::path& home);

} // namespace window
