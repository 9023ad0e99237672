#pragma once

// The window's one way to the log: the guard's refusals and hand-offs, its
// downloads, blocked requests and dropped pop-ups. Each line counts against
// the budget of the page it came from (page_line_budget.h); a keyed line is
// written once per page.

#include "log/diagnostic_log.h"
#include "window/navigation/once_per_page.h"
#include "url/url.h"

#include <memory>
#include <optional>
#include <string>

namespace window {

class WindowLog {
public:
    explicit WindowLog(std::shared_ptr<kestrum_desktop::DiagnosticLog> log) : log_(std::move(log)) {}

    // Writes `text` while the log is open, as a line of the committed page.
    void line(const std::string& text) const;
    // Writes `text` the first time `key` is seen on this page.
    void once(const std::string& key, const std::string& text);
    // Writes `text` as a line of `page` (the page that asked, which may not
    // be the committed one yet).
    void line_of(const std::optional<url::Url>& page, const std::string& text) const;
    // The window committed a new page, at `address`.
    void new_page(const url::Url& address);

private:
    std::shared_ptr<kestrum_desktop::DiagnosticLog> log_;
    OncePerPage seen_;
    std::string page_; // the page's address without query or fragment
};

} // namespace window
