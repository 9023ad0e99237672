#pragma once

// The one writer of the log files: lines and the engines' error output reach
// the file through a single thread, in the order they were handed over, so
// that no caller (above all the UI thread) waits on the file system unless it
// asks to, and the file is appended, rotated and mended in one place.

#include "platform/unique_fd.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace kestrum_desktop {

// At most this much waits for the file; lines beyond it are left out, and a
// line saying how many follows once there is room again.
inline constexpr std::size_t log_queue_limit = 1024 * 1024;

// Hands a whole line (its line feed included) to the writer and returns at
// once.
void queue_log_line(const std::filesystem::path& log_path, std::string line);

// Hands a whole line to the writer and waits until it has been written (or
// dropped). Never left out for want of room.
void write_log_line_now(const std::filesystem::path& log_path, std::string line);

// The writer reads `output` (a pipe's read end) until it ends and appends
// what comes, line by line, byte for byte. False when the writer cannot take
// it; the caller keeps `output` then.
bool forward_to_log(const std::filesystem::path& log_path, platform::UniqueFd& output);

// Waits until every line handed over so far, and whatever the forwarded
// outputs hold now, is in the file.
void flush_log_writes();

} // namespace kestrum_desktop
