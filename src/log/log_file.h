#pragma once

// Opening the diagnostic log safely. The log may live in a shared temporary
// folder where others can plant links, pipes or files of their own, so it is
// opened without following a link and without blocking, and kept only when it
// is a plain file of this user with a single name. The program's own folders
// above it (the application's folder and "logs") are opened one by one from
// the folder above them, each without following a link either: a folder
// replaced by a link is refused like a linked file, and the file is opened,
// checked and renamed relative to the folder that was opened.

#include "platform/unique_fd.h"

#include <filesystem>

namespace kestrum_desktop {

// The log's name in the temporary folder, when no data folder can be found.
inline constexpr const char* fallback_log_name = "kestrum-desktop.log";

// The folder that holds the log, opened as described above; nothing when it
// is missing or one of the program's folders is a link.
platform::UniqueFd open_log_folder(const std::filesystem::path& log_path);
// The same, creating the missing folders first (0777 less the umask).
platform::UniqueFd create_log_folder(const std::filesystem::path& log_path);

// The log opened for reading and appending, created if missing: 0600 for the fallback
// log in the shared temporary folder, 0666 elsewhere (both less the umask).
// The descriptor is close-on-exec and non-blocking. Nothing when it cannot be
// opened or is not this user's plain file.
platform::UniqueFd open_log_for_append(const std::filesystem::path& log_path);

// The existing log opened for reading only (for its lock and its metadata),
// under the same rules; nothing when there is no such file.
platform::UniqueFd open_existing_log(const std::filesystem::path& log_path);

} // namespace kestrum_desktop
