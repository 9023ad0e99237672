/*
 * Picks the shell's messages out of a log shared with other writers, and caches them in LogReader.
 * Both count and has go through messages(), which decides whether to read the file again.
 */
#include "log_messages.h"

#include "files.h"

#include <algorithm>

namespace test_support {

std::vector<std::string> shell_log_messages(const std::filesystem::path& log_path)
{
    const std::string prefix = "[desktop ";
    std::vector<std::string> messages;
    for (const auto& line : read_lines(log_path)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        // For "[desktop 12] ready" the prefix is 9 characters long and the bracket is at 11, so
        // the seconds are "12" and the message starts at 13.
        const auto close = line.find("] ", prefix.size());
        if (close == std::string::npos)
            continue;
        const std::string seconds = line.substr(prefix.size(), close - prefix.size());
        // A line whose seconds are not all digits is not taken for the shell's own.
        if (seconds.empty() || seconds.find_first_not_of("0123456789") != std::string::npos)
            continue;
        messages.push_back(line.substr(close + 2));
    }
    return messages;
}

const std::vector<std::string>& LogReader::messages()
{
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path_, ec);
    if (ec)
        size = 0;
    // The initial size_ is the largest value, so the first call reads the file. A missing file
    // counts as size 0 and gives no messages.
    if (size != size_) {
        size_ = size;
        messages_ = shell_log_messages(path_);
    }
    return messages_;
}

std::size_t LogReader::count(const std::string& prefix)
{
    const auto& all = messages();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& message) { return message.rfind(prefix, 0) == 0; }));
}

bool LogReader::has(const std::string& message)
{
    const auto& all = messages();
    return std::find(all.begin(), all.end(), message) != all.end();
}

} // namespace test_support
