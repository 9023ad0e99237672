/*
 * Returns the first folder that exists, with home as the unchecked last resort.
 */
#include "window/downloads/download_folder.h"

namespace window {

std::filesystem::path download_folder(const char* desktop_named, const std::filesystem::path& home)
{
    std::error_code error;
    // With `error` passed, a path that cannot be examined counts as absent instead of throwing.
    if (desktop_named && *desktop_named && std::filesystem::is_directory(desktop_named, error))
        return desktop_named;
    auto usual = home / "Downloads";
    if (std::filesystem::is_directory(usual, error))
        return usual;
    return home;
}

} // namespace window
