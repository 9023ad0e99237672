#pragma once

// Putting a finished download in place on any file system: never over a file
// the user did not choose to replace, and with names as long as the file
// system allows.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace window {

// The longest file name a Linux file system takes, in bytes.
inline constexpr std::size_t longest_file_name = 255;

// The hidden name WebKit writes a download under, next to `name`: "." + the
// start of `name` + "." + `tag` + ".part", cut on a character boundary so
// that it fits the limit even with the suffix WebKit adds while it writes.
std::string temporary_download_name(std::string_view name, std::string_view tag);

// How a file is moved to a name that must not be taken.
enum class NoReplaceMove {
    Rename,    // rename that refuses an existing name (RENAME_NOREPLACE)
    Link,      // a second name (which refuses an existing one), then the first goes
    Exclusive, // a new file created only if the name is free, the bytes copied
};

// Moves `from` to `to` only if `to` does not exist, trying the ways from
// `first` on, each where the file system lacks the one before. An error text
// on failure ("the file ... appeared meanwhile" when `to` exists); `from` is
// then left as it was.
std::optional<std::string> move_without_replacing(
    const std::filesystem::path& from, const std::filesystem::path& to, NoReplaceMove first = NoReplaceMove::Rename);

// `target` with " (n)" before its extension ("notes (2).txt"), the name
// cut on a character boundary so that it fits the file system.
std::filesystem::path numbered_name(const std::filesystem::path& target, int n);

// Moves the file at its path to the trash; an error text when the trash
// cannot take it.
using ToTrash = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// A finished file put in place of one the user chose to replace.
struct Placed {
    std::filesystem::path path; // where the new file is
    std::string how;            // what became of the old one, for the log
    bool kept_both = false;     // the old one is still at its place
};

// Puts `from` at `target`, whose file the user chose to replace: the old
// file goes to the trash, where it can be had back. Where the trash cannot
// take it, both are kept: the new file goes under the first free numbered
// name beside it. An error text when the new file could not be placed at
// all; `from` is then left as it was.
std::variant<Placed, std::string> place_replacing(
    const std::filesystem::path& from, const std::filesystem::path& target, const ToTrash& trash);

} // namespace window
