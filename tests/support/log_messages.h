#pragma once

// The shell's own lines in a diagnostic log, "[desktop <seconds>] <message>";
// what the engine wrote into the same file is left out.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The messages of the shell's lines, in file order.
std::vector<std::string> shell_log_messages(const std::filesystem::path& log_path);

// The same, for a log that a running program keeps writing: read again only
// when the file has changed its size.
class LogReader {
public:
    explicit LogReader(std::filesystem::path path) : path_(std::move(path)) {}
    const std::vector<std::string>& messages();
    // Messages that begin with `prefix`.
    std::size_t count(const std::string& prefix);
    bool has(const std::string& message);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::uintmax_t size_ = static_cast<std::uintmax_t>(-1);
    std::vector<std::string> messages_;
};

} // namespace test_support
