#pragma once

// The diagnostic log as the rest of the program sees it: whether it is open
// and where, and the one way to write a line to it, which never waits for
// the file. The log opens once the
// start-up has settled its path (the locator then names it); before that a
// line is dropped, except a note kept on purpose until the log opens and a
// report, which goes to standard error instead.

#include "log/page_line_budget.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum_desktop {

class DiagnosticLog {
public:
    // Where the log is while it is open, nothing before; any thread.
    using Locator = std::function<std::optional<std::filesystem::path>()>;

    explicit DiagnosticLog(Locator locator);
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // The log file's path while the log is open.
    std::optional<std::filesystem::path> path() const;
    bool is_open() const { return path().has_value(); }

    // Writes `line` while the log is open, after any kept notes; dropped
    // while it is closed. Any thread.
    void write(std::string_view line);
    // Writes `line` now if the log is open, else keeps it for the first
    // write (or flush) that finds the log open. Any thread.
    void write_when_open(std::string line);
    // What went wrong where nobody can be told (the bottom layer's reports
    // come here): written like `write` while the log is open, to standard
    // error before it opens, so that it can still be read. Any thread.
    void report(std::string_view line);
    // Writes the kept notes if the log has opened meanwhile.
    void flush();

    // A line the page at `page` made the window write: within the budget of
    // its kind (page_line_budget.h), else counted and left out. Any thread.
    void write_page_line(std::string line, const std::string& page = {});

    // Lines go to the file through the log's writer and `write` returns at
    // once; this waits until everything written so far is in the file.
    void wait_written();
    // At exit: the counts of left-out page lines, then everything waiting
    // goes to the file.
    void finish();

private:
    // Writes and forgets the kept notes; `log` is open.
    void write_kept(const std::filesystem::path& log);

    Locator locator_;
    std::mutex kept_mutex_;
    std::vector<std::string> kept_;
    std::mutex budget_mutex_;
    PageLineBudget budget_;
};

} // namespace kestrum_desktop
