#pragma once

// Whole-file reads and writes for test set-ups.

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
// The lines of a file, without their line ends.
std::vector<std::string> read_lines(const std::filesystem::path& path);
// Replaces the file with `content`, creating its folders first.
void write_file(const std::filesystem::path& path, const std::string& content,
    std::filesystem::perms perms = std::filesystem::perms(0644));

} // namespace test_support
