#pragma once

// The main window's lines (the guard's refusals and hand-offs, downloads),
// written to the log while it is open; a keyed line once per page.

#include "window/navigation/once_per_page.h"
#include "shell/shell.h"
#include "url/url.h"

#include <memory>
#include <string>

namespace kestrum_desktop {

class WindowNotices {
public:
    explicit WindowNotices(std::shared_ptr<Shell> shell) : shell_(std::move(shell)) {}

    // Writes `line` when the log is open.
    void line(const std::string& text) const;
    // Writes `text` the first time `key` is seen on this page.
    void once(const std::string& key, const std::string& text);
    // The window committed a new page, at `address`.
    void new_page(const url::Url& address);

private:
    std::shared_ptr<Shell> shell_;
    window::OncePerPage seen_;
    std::string page_; // the page's address without query or fragment
};

} // namespace kestrum_desktop
