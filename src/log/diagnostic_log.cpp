#include "log/diagnostic_log.h"

#include "log/log.h"
#include "log/log_writer.h"

#include <cstdio>

namespace kestrum_desktop {

DiagnosticLog::DiagnosticLog(Locator locator) : locator_(std::move(locator)) {}

std::optional<std::filesystem::path> DiagnosticLog::path() const
{
    // An empty locator counts as a closed log; calling it would throw.
    return locator_ ? locator_() : std::nullopt;
}

void DiagnosticLog::write(std::string_view line)
{
    auto log = path();
    if (!log)
        return;
    write_kept(*log);
    write_log_line(*log, line, LineWait::no);
}

void DiagnosticLog::write_when_open(std::string line)
{
    auto log = path();
    if (!log) {
        std::lock_guard lock(kept_mutex_);
        // If the log opens just after the check above, the note stays here until the next write or
        // flush.
        kept_.push_back(std::move(line));
        return;
    }
    write_kept(*log);
    write_log_line(*log, line, LineWait::no);
}

void DiagnosticLog::report(std::string_view line)
{
    auto log = path();
    if (!log) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        return;
    }
    write_kept(*log);
    write_log_line(*log, line, LineWait::no);
}

void DiagnosticLog::flush()
{
    if (auto log = path())
        write_kept(*log);
}

void DiagnosticLog::write_kept(const std::filesystem::path& log)
{
    std::vector<std::string> kept;
    {
        std::lock_guard lock(kept_mutex_);
        // Taken out under the lock, so two threads never write the same note twice.
        kept.swap(kept_);
    }
    for (const auto& line : kept)
        write_log_line(log, line, LineWait::no);
}

void DiagnosticLog::write_page_line(std::string line, const std::string& page)
{
    auto log = path();
    if (!log)
        return;
    std::vector<std::string> admitted;
    {
        std::lock_guard lock(budget_mutex_);
        admitted = budget_.admit(std::move(line), page);
    }
    for (const auto& text : admitted)
        write(text);
}

void DiagnosticLog::wait_written() { flush_log_writes(); }

void DiagnosticLog::finish()
{
    if (path()) {
        std::vector<std::string> summaries;
        {
            std::lock_guard lock(budget_mutex_);
            summaries = budget_.summaries();
        }
        for (const auto& text : summaries)
            write(text);
    }
    // Runs even with the log closed, since the writer is shared with other callers.
    flush_log_writes();
}

} // namespace kestrum_desktop
