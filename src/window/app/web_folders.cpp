/*
 * Picks the folders WebKit may use for its data and its cache, in two halves. settle_web_folders
 * does the work on the file system: it runs try_web_folder on the candidates and gathers the
 * findings. choose_web_folders then turns the findings into one choice without touching the disk.
 * The result lands in one variable, written under a once_flag and read without a lock through
 * web_folders, so settling has to come before other threads start.
 */
#include "window/app/web_folders.h"

#include "platform/os_error.h"
#include "platform/own_folder.h"
#include "platform/path_service.h"
#include "platform/private_temp_folder.h"

#include "url/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace window {

namespace {

    // The path for a log line: bytes that are not UTF-8 become U+FFFD.
    std::string text_of(const std::filesystem::path& path)
    {
        const std::string& bytes = path.native();
        std::string text;
        for (std::size_t at = 0; at < bytes.size();) {
            url::Utf8Step step = url::decode_utf8_at(bytes, at);
            if (step.code_point)
                text.append(bytes, at, step.length);
            else
                url::append_utf8(U'\uFFFD', text);
            at += step.length;
        }
        return text;
    }

    // Writes a page of bytes into an unnamed file in `folder`, or a named one
    // taken away again where the file system has no unnamed files.
    int write_trial(int folder)
    {
        // O_TMPFILE gives a file without a name, so nothing is left behind if the process dies
        // here. A kernel or file system without it answers with one of the three errors below;
        // another error, such as EACCES, is the finding itself.
        platform::UniqueFd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        std::string named;
        if (!file && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            named = ".write-trial-" + std::to_string(::getpid());
            // O_EXCL and O_NOFOLLOW make sure the file is a new one: a name already taken, even by
            // a link, fails and is not written to.
            file = platform::UniqueFd(::openat(folder, named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        }
        if (!file)
            return errno;
        static const std::array<char, 4096> page {};
        int error = 0;
        // A short write sets no errno, so 1000 of 4096 bytes written is reported as ENOSPC. The
        // error is saved before unlinkat can change errno.
        ssize_t put = ::write(file.get(), page.data(), page.size());
        if (put < 0)
            error = errno;
        else if (static_cast<std::size_t>(put) < page.size())
            error = ENOSPC;
        if (!named.empty())
            ::unlinkat(folder, named.c_str(), 0);
        return error;
    }

    WebFolders settled;

} // namespace

bool is_utf8_path(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    for (std::size_t at = 0; at < bytes.size();) {
        url::Utf8Step step = url::decode_utf8_at(bytes, at);
        if (!step.code_point)
            return false;
        at += step.length;
    }
    return true;
}

FolderFinding try_web_folder(const std::filesystem::path& path, int own, bool private_to_user)
{
    FolderFinding found { path, false, {} };
    // Comes before anything is created, so a path WebKit cannot take leaves no folder behind.
    if (!is_utf8_path(path)) {
        found.unusable = text_of(path) + " is not named in UTF-8";
        return found;
    }
    if (private_to_user)
        (void)::mkdir(path.c_str(), 0700);
    // From here on the checks go through this descriptor and not the path, so they judge the same
    // folder even if the name is given to another meanwhile.
    platform::OwnFolder folder = platform::open_own_folder(path, own, own > 0);
    if (!folder) {
        found.linked = folder.linked;
        found.unusable = text_of(folder.refusal);
        return found;
    }
    if (private_to_user) {
        struct stat info {};
        // No bit for group or others may be set: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and
        // is refused.
        if (::fstat(folder.fd.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
            found.unusable = text_of(path) + " is not this user's private folder";
            return found;
        }
    }
    if (int error = write_trial(folder.fd.get())) {
        found.unusable = text_of(path) + ": " + platform::os_error_text(error);
        return found;
    }
    struct statvfs room {};
    // With 4096-byte blocks, 255 free ones make 1044480 bytes and are refused, 256 make exactly
    // 1048576 and pass. If fstatvfs itself fails, the folder still counts as usable.
    if (::fstatvfs(folder.fd.get(), &room) == 0
        && static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize < web_folder_room) {
        found.unusable = text_of(path) + " has less than 1 MiB free";
        return found;
    }
    return found;
}

WebFolders choose_web_folders(const WebFolderFindings& found)
{
    WebFolders chosen;
    // The order matters: a linked folder has a reason in `unusable` too, and asked about later it
    // would pass for an ordinary failure, without data_refused.
    if (!found.data) {
        chosen.notes.push_back("web data kept in memory only: no data folder");
    } else if (found.data->linked) {
        chosen.data_refused = true;
        chosen.notes.push_back("data folder refused: " + found.data->unusable + "; nothing is kept there");
    } else if (!found.data->unusable.empty()) {
        chosen.notes.push_back("web data kept in memory only: " + found.data->unusable);
    } else {
        chosen.data = found.data->path;
    }

    std::string why_not_cache = found.cache ? found.cache->unusable : "no cache folder";
    if (why_not_cache.empty()) {
        chosen.cache = found.cache->path;
    } else if (found.private_cache && found.private_cache->unusable.empty()) {
        chosen.cache = found.private_cache->path;
        chosen.notes.push_back("web cache moved to " + text_of(found.private_cache->path) + " (" + why_not_cache + ")");
    } else {
        chosen.sandbox_blocker = "no folder for the web cache: " + why_not_cache;
        if (found.private_cache)
            chosen.sandbox_blocker += "; " + found.private_cache->unusable;
        // Left to itself WebKit would put its cache in the folder just
        // refused: with no folder of its own, it keeps everything in memory.
        if (chosen.data) {
            chosen.data.reset();
            chosen.notes.push_back("web data kept in memory only: no folder for the web cache");
        }
    }

    // A runtime folder that is not set blocks nothing, and a blocker already found for the cache
    // is not overwritten.
    if (found.runtime && !found.runtime->unusable.empty() && chosen.sandbox_blocker.empty())
        chosen.sandbox_blocker = "runtime folder " + found.runtime->unusable;
    return chosen;
}

const WebFolders& settle_web_folders(const std::string& identifier)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        WebFolderFindings found;
        if (auto data = platform::user_data_dir())
            found.data = try_web_folder(*data / identifier, 1);
        if (auto cache = platform::user_cache_dir())
            found.cache = try_web_folder(*cache / identifier, 1);
        if (!found.cache || !found.cache->unusable.empty()) {
            // Fresh for this start: a name another user could know in
            // advance, they could take first.
            platform::PrivateTempFolder made = platform::make_private_temp_folder(platform::temp_dir(), identifier + "-" + std::to_string(::geteuid()) + "-");
            if (made.path)
                found.private_cache = try_web_folder(*made.path, 0, true);
            else
                found.private_cache = FolderFinding { platform::temp_dir(), false, text_of(made.refusal) };
        }
        // Set but empty counts as not set.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
            found.runtime = try_web_folder(runtime, 0);
        settled = choose_web_folders(found);
        // Set after the assignment, which would overwrite it: choose_web_folders leaves it false.
        settled.settled = true;
        if (settled.cache)
            platform::use_own_cache_folder(*settled.cache);
    });
    return settled;
}

const WebFolders& web_folders() { return settled; }

} // namespace window
