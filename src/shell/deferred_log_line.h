#pragma once

// A log line that happens before the diagnostic log is open (the window is
// built before the engine runtime is found): kept until a later moment finds
// the log open, then written once.

#include "log/log.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrum_desktop {

class DeferredLogLine {
public:
    explicit DeferredLogLine(std::string message) : message_(std::move(message)) {}

    // Writes the line if there is one and the log is open; UI thread.
    void flush(const std::optional<std::filesystem::path>& log_path)
    {
        if (message_.empty() || !log_path)
            return;
        write_log_line(*log_path, message_);
        message_.clear();
    }

private:
    std::string message_;
};

} // namespace kestrum_desktop
