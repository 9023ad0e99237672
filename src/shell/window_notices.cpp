/*
 * Logs the window's lines together with the page they belong to; a new page also starts the keyed
 * lines afresh.
 */
#include "shell/window_notices.h"

namespace kestrum_desktop {

void WindowNotices::line(const std::string& text) const
{
    shell_->log.write_page_line(text, page_);
}

void WindowNotices::new_page(const url::Url& address)
{
    seen_.new_page();
    std::string href = address.href();
    // Cuts at the first ? or #, so a path "/c?d=1#e" is kept as "/c"; with neither, npos keeps the
    // whole address.
    page_ = href.substr(0, href.find_first_of("?#"));
}

void WindowNotices::once(const std::string& key, const std::string& text)
{
    if (seen_.first(key))
        line(text);
}

} // namespace kestrum_desktop
