#pragma once

// Appending to the log file: whole lines or nothing, and the file moved aside
// once it passes its size limit. Only the log's writer (log_writer.h) calls
// these, so the file sees one appender of the program's own.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace kestrum_desktop {

// A log larger than this is moved aside, to the one old generation.
inline constexpr off_t log_rotation_limit = 4 * 1024 * 1024;

// Appends `bytes` in one write. Room for all of them is claimed first, so a
// full disk drops them whole instead of leaving a torn start; when the file
// still ends inside a line (a write cut short, output without its line end),
// the append starts on a new line. A file already past the limit is rotated
// first.
// With `mend` false the bytes continue the line the file ends in, as they are.
void append_to_log(const std::filesystem::path& log_path, std::string_view bytes, bool mend = true);

// desktop.log -> desktop.log.old; a name without extension gains ".log.old".
std::filesystem::path rotated_log_path(std::filesystem::path path);

// Moves the log aside when it is larger than the limit (the old generation
// is replaced). Two copies of the program may try at once: see the source.
void rotate_if_oversized(const std::filesystem::path& log_path);

} // namespace kestrum_desktop
