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

// The engines' error output has a budget of its own, so that a flood of it
// never pushes the program's own lines out of the log: a burst of bytes,
// refilled at a steady rate. A line beyond it is left out whole and counted,
// and so is all output after it until `resume_at` bytes have come back;
// "left out: N bytes of engine output" follows before the next bytes
// written, at the output's end, or at a flush.
struct EngineOutputBudget {
    std::size_t burst = 1024 * 1024;
    std::size_t per_second = 8 * 1024;
    std::size_t resume_at = 64 * 1024;
};
void set_engine_output_budget(EngineOutputBudget budget);

// For the fatal path (a signal handler, a lost display): writes the lines
// handed over and not yet written, directly and at once, without
// allocating; no line handed over afterwards is written.
void drain_log_for_fatal_end() noexcept;

// Waits until every line handed over so far, and whatever the forwarded
// outputs hold now, is in the file.
void flush_log_writes();

} // namespace kestrum_desktop
