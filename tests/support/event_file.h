#pragma once

// The report of the fixture programs: a file to which each appends one line
// an event ("start <pid>", "eof <pid>", ...).

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class EventFile {
public:
    explicit EventFile(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

    std::vector<std::string> all() const;
    // Events that begin with `prefix`, with the prefix cut off.
    std::vector<std::string> after(const std::string& prefix) const;
    bool has(const std::string& event) const;
    std::size_t count(const std::string& prefix) const;
    // The process ids of the events that begin with `prefix` ("start "), in order.
    std::vector<pid_t> pids_after(const std::string& prefix) const;

private:
    std::filesystem::path path_;
};

} // namespace test_support
