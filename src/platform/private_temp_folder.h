#pragma once

// A folder of this process's own in a shared temporary folder. A fixed name
// there can be taken by another user first (a folder open to all, a link,
// a file), so each start makes a fresh one with a name no one can know in
// advance, and holds it while the process lives; the folders of earlier
// starts that nobody holds any more go.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct PrivateTempFolder {
    std::optional<std::filesystem::path> path; // made and this user's alone (0700)
    std::string refusal;                       // why there is none, when there is none
};

// Makes `temp`/`prefix`XXXXXX (mode 0700), checks that it is a folder of
// this user's that no one else may enter, and keeps it marked in use for the
// rest of the process. First removes the folders named so (of this user's,
// never followed through a link) that no living process holds.
PrivateTempFolder make_private_temp_folder(const std::filesystem::path& temp, const std::string& prefix);

} // namespace platform
