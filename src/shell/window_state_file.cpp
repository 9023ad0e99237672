/*
 * Loads and saves a window state as a GLib key file, treating whatever is on disk as possibly
 * damaged. Loading goes from a bounded read to GLib's parser and then to range checks; a failure
 * on the way becomes a note for the log and leaves the state absent. Saving builds the same keys
 * in memory and puts them in place through a temporary file and a rename. The temporary name is
 * the same for each save of one file in a process, so two such saves must not overlap.
 */
#include "shell/window_state_file.h"

#include "platform/gtk/glib_holders.h"
#include "platform/os_error.h"
#include "platform/own_folder.h"
#include "platform/unique_fd.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string_view>
#include <variant>

namespace kestrum_desktop {

namespace {

    constexpr const char* group = "window";
    // Larger than any screen; a bigger number is damage, not a window.
    constexpr int largest_side = 100000;

    using KeyFileHolder = platform::RefHolder<GKeyFile, g_key_file_ref, g_key_file_unref>;

    // Thrown by read_int and parse, and caught in load_window_state, where `what` becomes part of
    // the note.
    struct Corrupt {
        std::string what;
    };

    // Both bounds are inclusive: a width of 0 against a low of 1 gives "width out of range". A
    // missing key sets GLib's error, so it counts as corrupt too.
    int read_int(GKeyFile* file, const char* key, int low, int high)
    {
        platform::ErrorHolder error;
        int value = g_key_file_get_integer(file, group, key, error.out());
        if (error)
            throw Corrupt { error.message() };
        if (value < low || value > high)
            throw Corrupt { std::string(key) + " out of range" };
        return value;
    }

    bool has_key(GKeyFile* file, const char* key) { return g_key_file_has_key(file, group, key, nullptr); }

    // Width and height are required; the other keys may be absent and then keep the defaults of
    // WindowState. One bad value rejects the whole file, so no half-read state gets out.
    window::WindowState parse(GKeyFile* file)
    {
        window::WindowState state;
        state.width = read_int(file, "width", 1, largest_side);
        state.height = read_int(file, "height", 1, largest_side);
        // Either coordinate makes both required: a file with x but no y is corrupt, not a window
        // placed by half a position.
        if (has_key(file, "x") || has_key(file, "y"))
            state.position = window::WindowPosition { read_int(file, "x", -largest_side, largest_side),
                read_int(file, "y", -largest_side, largest_side) };
        if (has_key(file, "maximized")) {
            platform::ErrorHolder error;
            state.maximized = g_key_file_get_boolean(file, group, "maximized", error.out());
            if (error)
                throw Corrupt { error.message() };
        }
        if (has_key(file, "zoom")) {
            platform::ErrorHolder error;
            double zoom = g_key_file_get_double(file, group, "zoom", error.out());
            // A NaN would slip past `zoom <= 0`, as comparisons with it are false, hence the
            // isfinite test. A finite positive level goes on to clamp_zoom and does not cost the
            // rest of the state.
            if (error || !std::isfinite(zoom) || zoom <= 0)
                throw Corrupt { "zoom is not a zoom level" };
            state.zoom = window::clamp_zoom(zoom);
        }
        return state;
    }

    struct Missing {};
    struct Unreadable {
        std::string why;
    };
    using ReadResult = std::variant<std::string, Missing, Unreadable>;

    // The file's bytes, read only from a regular file of at most
    // `window_state_size_cap` bytes. The open neither follows a link nor
    // waits (a FIFO or a device put there would hold the start for good), and
    // the cap keeps a huge file from being read into memory at all.
    ReadResult read_small_regular_file(const std::filesystem::path& file)
    {
        platform::OwnFolder folder = platform::open_own_folder(file.parent_path(), 1, false);
        if (!folder) {
            // A linked folder is told apart for the log; any other failure to open the folder
            // counts as nothing saved yet.
            if (folder.linked)
                return Unreadable { "its folder is a symbolic link" };
            return Missing {};
        }
        platform::UniqueFd fd(::openat(
            folder.fd.get(), file.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!fd) {
            int code = errno;
            if (code == ENOENT)
                return Missing {};
            // With O_NOFOLLOW, open reports a link in the last path component as ELOOP.
            if (code == ELOOP)
                return Unreadable { "a symbolic link" };
            return Unreadable { platform::os_error_text(code) };
        }
        struct stat info {};
        // Asked of the open descriptor, so the type and size belong to the very file read below,
        // even if the path is replaced meanwhile.
        if (::fstat(fd.get(), &info) != 0)
            return Unreadable { platform::os_error_text(errno) };
        if (!S_ISREG(info.st_mode))
            return Unreadable { "not a regular file" };
        const std::string too_large = "larger than " + std::to_string(window_state_size_cap) + " bytes";
        if (info.st_size > static_cast<off_t>(window_state_size_cap))
            return Unreadable { too_large };
        // One byte more than the cap tells a file that grew since fstat.
        std::string contents(window_state_size_cap + 1, '\0');
        std::size_t filled = 0;
        // A read may return less than asked, so this goes on until the end of the file or a full
        // buffer. With the cap at 4096 the buffer holds 4097 bytes: 4096 bytes read pass, 4097 are
        // refused.
        while (filled < contents.size()) {
            ssize_t got = ::read(fd.get(), contents.data() + filled, contents.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Unreadable { platform::os_error_text(errno) };
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled > window_state_size_cap)
            return Unreadable { too_large };
        contents.resize(filled);
        return contents;
    }

    // `contents` written to a new file in `folder`, then renamed over `name`:
    // a crash leaves one or the other.
    std::optional<std::string> write_replacing(int folder, const std::string& name, std::string_view contents)
    {
        // For process 1234 this gives ".window-state.ini.1234.new". It lies in the target's own
        // folder because a rename can't cross file systems, and the process id keeps two running
        // programs off each other's file.
        const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".new";
        platform::UniqueFd fd(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd)
            return platform::os_error_text(errno);
        for (std::size_t done = 0; done < contents.size();) {
            ssize_t put = ::write(fd.get(), contents.data() + done, contents.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write that returns 0 sets no errno, so it is reported as a full disk. The code
                // is taken before unlinkat, which may overwrite errno.
                int error = put < 0 ? errno : ENOSPC;
                ::unlinkat(folder, temporary.c_str(), 0);
                return platform::os_error_text(error);
            }
            done += static_cast<std::size_t>(put);
        }
        // The data is synced before the rename, or a crash could leave the final name on a file
        // whose contents never reached the disk. A failed sync skips the rename and leaves the old
        // file in place.
        if (::fsync(fd.get()) != 0 || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
            int error = errno;
            ::unlinkat(folder, temporary.c_str(), 0);
            return platform::os_error_text(error);
        }
        return std::nullopt;
    }

} // namespace

LoadedWindowState load_window_state(const std::filesystem::path& file)
{
    ReadResult read = read_small_regular_file(file);
    if (std::holds_alternative<Missing>(read))
        return { std::nullopt, "window state: none saved, using defaults" };
    if (auto* unreadable = std::get_if<Unreadable>(&read))
        return { std::nullopt, "window state: unreadable (" + unreadable->why + "), using defaults" };
    const std::string& contents = std::get<std::string>(read);
    auto key_file = KeyFileHolder::adopt(g_key_file_new());
    platform::ErrorHolder parse_error;
    if (!g_key_file_load_from_data(key_file.get(), contents.data(), contents.size(), G_KEY_FILE_NONE, parse_error.out()))
        return { std::nullopt, "window state: corrupt (" + parse_error.message() + "), using defaults" };
    try {
        return { parse(key_file.get()), {} };
    } catch (const Corrupt& corrupt) {
        return { std::nullopt, "window state: corrupt (" + corrupt.what + "), using defaults" };
    }
}

std::optional<std::string> save_window_state(const std::filesystem::path& file, const window::WindowState& state)
{
    auto key_file = KeyFileHolder::adopt(g_key_file_new());
    g_key_file_set_integer(key_file.get(), group, "width", state.width);
    g_key_file_set_integer(key_file.get(), group, "height", state.height);
    // An absent position writes neither key, which parse reads back as no position.
    if (state.position) {
        g_key_file_set_integer(key_file.get(), group, "x", state.position->x);
        g_key_file_set_integer(key_file.get(), group, "y", state.position->y);
    }
    g_key_file_set_boolean(key_file.get(), group, "maximized", state.maximized);
    g_key_file_set_double(key_file.get(), group, "zoom", state.zoom);

    gsize length = 0;
    platform::GCharHolder data(g_key_file_to_data(key_file.get(), &length, nullptr));
    // The data folder is the program's own: never written through a link.
    platform::OwnFolder folder = platform::open_own_folder(file.parent_path(), 1, true);
    if (!folder)
        return folder.refusal;
    return write_replacing(folder.fd.get(), file.filename().string(), std::string_view(data.get(), length));
}

} // namespace kestrum_desktop
