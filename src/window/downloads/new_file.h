#pragma once

// Writing a file that must be new: never over a file that is there, nor
// through a link in its place.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace window {

// Writes `bytes` into a new file at `path` and syncs it to the disk. An
// error text on failure, and when `stop` is requested before the end; no
// file of it is left then.
std::optional<std::string> write_new_file(const std::filesystem::path& path, std::string_view bytes, std::stop_token stop = {});

} // namespace window
