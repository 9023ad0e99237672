#pragma once

// The diagnostic log: one plain-text file of time-stamped lines, appended by
// open, write, close. No failure here is ever reported or changes anything
// else.

#include "platform/path_service.h"
#include "platform/process.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrum_desktop {

// Chooses the log file path (the application log directory's desktop.log, or
// kestrum-desktop.log in the temporary directory), creates its folder and
// rotates a file larger than 4 MiB to ".log.old". Never fails.
std::filesystem::path settle_log_path(const platform::PathService& paths);

// Whether a caller waits until its line is in the file.
enum class LineWait { until_written, no };

// The writer's one entry for the program's lines: DiagnosticLog writes
// through it, and the engine calls it for its own lines, with the path it
// settled before the shell's log opens. Formats
// "[desktop <unix seconds>] <message>\n" and hands it to the log's writer,
// then waits for the file unless told not to. Never fails.
void write_log_line(const std::filesystem::path& log_path, std::string_view message,
    LineWait wait = LineWait::until_written);

// What an engine may still write to the log once the program is gone.
inline constexpr std::size_t last_words_limit = 64 * 1024;

// The log as a child's standard error: a pipe that the log's writer empties
// into the file (and, for a child kept as a tree, its keeper once the
// program is gone); the log file itself when there is no writer; the null
// device when it cannot be opened. With `end_message`, a keeper that
// outlives the program ends the log with the message followed by how the
// child ended ("exit status 3", "signal 9"), as a line of the log.
platform::Stdio child_log_sink(const std::filesystem::path& log_path, std::string_view end_message = {});

// A duration as a whole number of the largest unit that fits: "42s",
// "850ms", "12µs", "7ns"; rounded half up after the unit is chosen.
std::string format_duration(std::chrono::nanoseconds duration);

// A path as text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

} // namespace kestrum_desktop
