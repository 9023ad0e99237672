/*
 * Works out the user's base folders from the environment and the password database, and builds the
 * program's data, log, cache and resource paths on them, without creating any folder. The two
 * functions that change XDG_CACHE_HOME first save the user's value in user_cache_home, which
 * user_cache_dir() then reads instead of the environment. That state has no lock, so both must run
 * before other threads start.
 */
#include "platform/path_service.h"

#include "platform/process.h"

#include <pwd.h>
#include <unistd.h>

#include <stdlib.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

std::optional<fs::path> home_dir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home);

    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are then used, as a negative
    // size must not reach the cast.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry gives return value 0 with `found` null, so both are checked. pw_dir
    // points into `buffer`; the path copies it before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return fs::path(found->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> user_data_dir()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return fs::path(xdg);
    if (auto home = home_dir())
        return *home / ".local/share";
    return std::nullopt;
}

namespace {

    // The user's XDG_CACHE_HOME, once the process has a cache folder of its own.
    struct UserCacheHome {
        bool replaced = false;
        std::optional<std::string> value;
    };
    UserCacheHome user_cache_home;

    const char* user_cache_variable()
    {
        // Replaced with no `value` means the user had not set the variable; the null then sends
        // user_cache_dir() to the home folder.
        if (user_cache_home.replaced)
            return user_cache_home.value ? user_cache_home.value->c_str() : nullptr;
        return std::getenv("XDG_CACHE_HOME");
    }

} // namespace

std::optional<fs::path> user_cache_dir()
{
    if (const char* xdg = user_cache_variable(); xdg && xdg[0] == '/')
        return fs::path(xdg);
    if (auto home = home_dir())
        return *home / ".cache";
    return std::nullopt;
}

void ignore_relative_base_folders()
{
    for (const char* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const char* value = std::getenv(name);
        // An empty value has no leading slash either, so it is removed like a relative one.
        if (!value || value[0] == '/')
            continue;
        // The engine keeps the environment it was started with: only this
        // process and its libraries lose the relative folder.
        std::string theirs = value;
        keep_from_children(name, theirs);
        if (std::string_view(name) == "XDG_CACHE_HOME")
            user_cache_home = { true, theirs };
        ::unsetenv(name);
    }
}

void use_own_cache_folder(const fs::path& folder)
{
    // A second call changes only the folder: saving again would record the program's own folder as
    // the user's. A relative value already saved by ignore_relative_base_folders() is kept in the
    // same way.
    if (!user_cache_home.replaced) {
        const char* theirs = std::getenv("XDG_CACHE_HOME");
        user_cache_home = { true, theirs ? std::optional<std::string>(theirs) : std::nullopt };
        keep_from_children("XDG_CACHE_HOME", user_cache_home.value);
    }
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
}

fs::path temp_dir()
{
    if (const char* tmp = std::getenv("TMPDIR"))
        return fs::path(tmp);
    return fs::path("/tmp");
}

PathService::PathService(std::string identifier, std::string product_name)
    : identifier_(std::move(identifier))
    , product_name_(std::move(product_name))
{
}

std::optional<fs::path> PathService::resource_dir() const
{
    std::error_code ec;
    fs::path exe = executable_ ? *executable_ : fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        // With the executable at /opt/x/bin/run and the product name Foo this is
        // /opt/x/bin/../lib/Foo, which canonical() turns into /opt/x/lib/Foo.
        fs::path candidate = exe.parent_path() / "../lib" / product_name_;
        if (fs::exists(candidate, ec)) {
            fs::path canonical = fs::canonical(candidate, ec);
            if (!ec)
                return canonical;
        }
    }
    if (const char* appdir = std::getenv("APPDIR"))
        return fs::path(std::string(appdir) + "/usr/lib/" + product_name_);
    return fs::path("/usr/lib/" + product_name_);
}

std::optional<fs::path> PathService::app_data_dir() const
{
    if (auto data = user_data_dir())
        return *data / identifier_;
    return std::nullopt;
}

std::optional<fs::path> PathService::app_log_dir() const
{
    if (auto data = app_data_dir())
        return *data / "logs";
    return std::nullopt;
}

std::optional<fs::path> PathService::app_cache_dir() const
{
    if (auto cache = user_cache_dir())
        return *cache / identifier_;
    return std::nullopt;
}

} // namespace platform
