#pragma once

// Where the web engine keeps its cache and its data, chosen once before the
// toolkit starts. WebKit takes only UTF-8 paths, writes its sockets and the
// sandbox's records into the cache folder when there is no runtime folder,
// and its sandbox makes the whole cache folder of the process visible to the
// page processes. So the process's cache folder becomes the application's
// own, tried first for what WebKit will do there: it must be reachable
// without a link, named in UTF-8, writable and have room. When it cannot
// serve, a private folder made fresh in the temporary folder takes its
// place (private_temp_folder.h); when none can, the page sandbox cannot run,
// the reason says why, and WebKit keeps everything in memory rather than
// fall back on the folder refused.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace window {

// The least free space a folder must have for WebKit: its sockets, the
// sandbox's records, the compiled request filter and a start of its caches.
inline constexpr std::uintmax_t web_folder_room = 1024 * 1024;

// What was found out about one candidate folder.
struct FolderFinding {
    std::filesystem::path path;
    bool linked = false;     // one of the program's own names is a symbolic link
    std::string unusable;    // why it cannot serve (empty: it can); a link, an error, no room
};

// The findings the choice is made from.
struct WebFolderFindings {
    std::optional<FolderFinding> data;    // the application's data folder
    std::optional<FolderFinding> cache;   // the application's cache folder
    std::optional<FolderFinding> private_cache; // the private folder in the temporary folder
    std::optional<FolderFinding> runtime; // XDG_RUNTIME_DIR, when set
};

struct WebFolders {
    bool settled = false;                       // chosen for this process (settle_web_folders)
    std::optional<std::filesystem::path> data;  // WebKit's data; none: kept in memory only
    std::optional<std::filesystem::path> cache; // WebKit's cache and the process's cache folder
    bool data_refused = false;                  // the data folder is a link: nothing is kept there
    std::string sandbox_blocker;                // why the page sandbox cannot run (empty: it can)
    std::vector<std::string> notes;             // lines for the log, in order
};

// True when `path` is well-formed UTF-8 throughout.
bool is_utf8_path(const std::filesystem::path& path);

// The choice itself, from the findings; no file system access.
WebFolders choose_web_folders(const WebFolderFindings& found);

// Tries `path` for WebKit: its last `own` names opened without following a
// link (created when missing), its name in UTF-8, a file written there and
// `web_folder_room` free. `private_to_user` also wants the folder to be this
// user's alone (mode 0700), as one in a shared temporary folder must be.
FolderFinding try_web_folder(const std::filesystem::path& path, int own, bool private_to_user = false);

// Finds out about the folders of the application `identifier`, chooses, and
// makes the choice the process's: XDG_CACHE_HOME is set to the chosen cache
// folder (children get the user's value back). Call first thing, before any
// other thread runs or the toolkit reads the environment; later calls give
// the first result.
const WebFolders& settle_web_folders(const std::string& identifier);

// The result of settle_web_folders; empty folders before it ran.
const WebFolders& web_folders();

} // namespace window
