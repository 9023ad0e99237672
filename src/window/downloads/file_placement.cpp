/*
 * Moves finished files to their names without overwriting, and makes names that fit the length
 * limit. move_without_replacing tries a rename, then a hard link, then an exclusive copy, going on
 * only when the file system lacks the way before. place_replacing builds on it: it empties the
 * target's name through the trash first, or else looks for a free numbered name. Each way checks
 * and takes the name in one system call, so a file that appears in between is reported and not
 * overwritten.
 */
#include "window/downloads/file_placement.h"

#include "platform/os_error.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace window {

namespace {

    // WebKit writes into the destination name plus this, then renames.
    constexpr std::string_view webkit_suffix = ".wkdownload";

    // The longest start of `text` of at most `limit` bytes that ends on a
    // UTF-8 character boundary.
    std::string_view start_of(std::string_view text, std::size_t limit)
    {
        if (text.size() <= limit)
            return text;
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        return text.substr(0, cut);
    }

    // The file system cannot do this kind of move at all (as opposed to: it
    // refuses this one).
    bool unsupported(int error)
    {
        // EINVAL is what renameat2 gives for a flag the file system lacks, ENOSYS a kernel without
        // the call, EPERM what link gives where there are no hard links. EXDEV is not here: a move
        // across file systems is reported as an error.
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
    }

    // place_replacing compares against this text to tell a taken name from other failures, so
    // every such error has to be built here.
    std::string appeared(const std::filesystem::path& to) { return "the file " + to.string() + " appeared meanwhile"; }

    std::optional<std::string> copy_exclusively(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        platform::UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source)
            return platform::os_error_text(errno);
        struct stat metadata {};
        if (::fstat(source.get(), &metadata) != 0)
            return platform::os_error_text(errno);
        // O_EXCL makes the name ours or fails, even on a dangling link; the unlinks on the error
        // paths below rely on that.
        platform::UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, metadata.st_mode & 0777));
        if (!target)
            return errno == EEXIST ? appeared(to) : platform::os_error_text(errno);
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                break;
            bool ok = got > 0;
            int write_error = 0;
            // One write may take less than asked: if 40000 of 65536 bytes go, the next round
            // writes the other 25536. A write of 0 bytes is treated as a full disk, so the loop
            // cannot spin.
            for (ssize_t done = 0; ok && done < got;) {
                ssize_t put = ::write(target.get(), buffer + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                ok = put > 0;
                write_error = ok ? 0 : (put < 0 ? errno : ENOSPC);
                done += ok ? put : 0;
            }
            if (!ok) {
                // Saved before unlink, which may change errno.
                int error = got < 0 ? errno : write_error;
                ::unlink(to.c_str()); // ours: created above, exclusively
                return platform::os_error_text(error);
            }
        }
        // The bytes must be on the disk before the source is removed, or a crash could lose both
        // copies.
        if (::fsync(target.get()) != 0) {
            int error = errno;
            ::unlink(to.c_str());
            return platform::os_error_text(error);
        }
        ::unlink(from.c_str());
        return std::nullopt;
    }

} // namespace

std::string temporary_download_name(std::string_view name, std::string_view tag)
{
    // The two ones are the dots. An 8-byte tag gives 1 + 1 + 8 + 5 + 11 = 26, leaving 229 bytes
    // for the name. The check below keeps a very long tag from wrapping the unsigned subtraction.
    const std::size_t around = 1 + 1 + tag.size() + std::string_view(".part").size() + webkit_suffix.size();
    std::size_t room = longest_file_name > around ? longest_file_name - around : 0;
    return "." + std::string(start_of(name, room)) + "." + std::string(tag) + ".part";
}

std::optional<std::string> move_without_replacing(
    const std::filesystem::path& from, const std::filesystem::path& to, NoReplaceMove first)
{
    if (first == NoReplaceMove::Rename) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        if (errno == EEXIST)
            return appeared(to);
        if (!unsupported(errno))
            return platform::os_error_text(errno);
        first = NoReplaceMove::Link;
    }
    if (first == NoReplaceMove::Link) {
        // link fails on an existing name, as the rename does; for a moment the file has both
        // names.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return std::nullopt;
        }
        if (errno == EEXIST)
            return appeared(to);
        if (!unsupported(errno))
            return platform::os_error_text(errno);
    }
    return copy_exclusively(from, to);
}

std::filesystem::path numbered_name(const std::filesystem::path& target, int n)
{
    std::string number = " (" + std::to_string(n) + ")";
    std::string extension = target.extension().string();
    std::string stem = target.stem().string();
    // For "notes.txt" and 2 this is 4 + 4 = 8, so the stem may have 247 bytes. Only the last
    // extension counts: "a.tar.gz" becomes "a.tar (2).gz".
    std::size_t around = number.size() + extension.size();
    std::size_t room = longest_file_name > around ? longest_file_name - around : 0;
    return target.parent_path() / (std::string(start_of(stem, room)) + number + extension);
}

std::variant<Placed, std::string> place_replacing(
    const std::filesystem::path& from, const std::filesystem::path& target, const ToTrash& trash)
{
    // The trash goes first, since the move below refuses a name still in use.
    auto refused = trash(target);
    if (!refused) {
        if (auto problem = move_without_replacing(from, target))
            return *problem + "; the replaced file is in the trash";
        return Placed { target, "the replaced file is in the trash", false };
    }
    // Never lost: neither the finished file nor the one it was to replace.
    const std::string kept = target.string() + " kept, the trash could not take it: " + *refused;
    constexpr int most_numbers = 1000;
    for (int n = 1; n <= most_numbers; ++n) {
        auto beside = numbered_name(target, n);
        std::error_code error;
        // symlink_status does not follow links, so a dangling one counts as taken. This only skips
        // known names; the move decides.
        if (std::filesystem::exists(std::filesystem::symlink_status(beside, error)))
            continue;
        auto problem = move_without_replacing(from, beside);
        if (!problem)
            return Placed { beside, kept, true };
        // A name taken since the check leads to the next number; any other failure would likely
        // repeat, so it ends the search.
        if (*problem != appeared(beside))
            return *problem + "; " + kept;
    }
    return "no free name beside " + target.string() + "; " + kept;
}

} // namespace window
