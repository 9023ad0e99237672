#pragma once

// Where the application's files live on a Linux desktop.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The user's home: HOME when set and not empty, else the password database.
std::optional<std::filesystem::path> home_dir();

// The user's data directory: XDG_DATA_HOME when it is absolute, else
// home/.local/share; nothing when neither can be found.
std::optional<std::filesystem::path> user_data_dir();

// The user's cache directory: XDG_CACHE_HOME when it is absolute, else
// home/.cache; nothing when neither can be found.
std::optional<std::filesystem::path> user_cache_dir();

// The base folders of the user's data and cache take absolute paths only: a
// relative XDG_DATA_HOME or XDG_CACHE_HOME is taken out of the program's
// environment, so that the toolkit and the web engine, which read them on
// their own, fall back to the home folder like the program's own files
// instead of writing under whatever folder the program was started in. The
// children the program starts keep them as given. Call first thing, before
// any other thread runs.
void ignore_relative_base_folders();

// Makes `folder` the cache folder of this process and its libraries
// (XDG_CACHE_HOME), while user_cache_dir() and the children the program
// starts keep the user's. Call before any other thread runs.
void use_own_cache_folder(const std::filesystem::path& folder);

// TMPDIR when set, else "/tmp".
std::filesystem::path temp_dir();

class PathService {
public:
    // `identifier` names the data directory; `product_name` the resource directory.
    PathService(std::string identifier, std::string product_name);

    // The executable's directory joined with "../lib/<product>", made
    // canonical, when that exists; else $APPDIR/usr/lib/<product> when APPDIR
    // is set; else /usr/lib/<product>.
    std::optional<std::filesystem::path> resource_dir() const;
    // user_data_dir()/<identifier>
    std::optional<std::filesystem::path> app_data_dir() const;
    // app_data_dir()/logs
    std::optional<std::filesystem::path> app_log_dir() const;
    // user_cache_dir()/<identifier>
    std::optional<std::filesystem::path> app_cache_dir() const;

    // Tests point the service at another executable.
    void set_executable_path(std::filesystem::path path) { executable_ = std::move(path); }

private:
    std::string identifier_;
    std::string product_name_;
    std::optional<std::filesystem::path> executable_;
};

} // namespace platform
