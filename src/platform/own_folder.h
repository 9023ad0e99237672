#pragma once

// The program's own folders (its data folder, its cache folder and what is
// below them) are opened one name at a time from the folder above, never
// through a symbolic link: a link planted in place of one would send what the
// program writes to wherever it points. The folders above them (the home, the
// user's data and cache folders) are the user's, links and all.

#include "platform/unique_fd.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct OwnFolder {
    UniqueFd fd;         // open when the folder could be used
    std::string refusal; // why not, when not: one line of plain text
    bool linked = false; // refused because one of the names is a symbolic link

    explicit operator bool() const { return static_cast<bool>(fd); }
};

// `base`, then each of `names` below it, opened without following a link at
// any of `names`; `create` makes missing ones first (0777 less the umask)
// and `base` with its parents too.
OwnFolder open_own_folder(const std::filesystem::path& base, const std::vector<std::string>& names, bool create);

// The same for `folder`, whose last `own` names are the program's own.
OwnFolder open_own_folder(const std::filesystem::path& folder, int own, bool create);

} // namespace platform
