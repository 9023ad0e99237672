#include "window/window_log.h"

namespace window {

namespace {

    // A page's budget is its address without query or fragment.
    std::string budget_key(const url::Url& page)
    {
        std::string href = page.href();
        return href.substr(0, href.find_first_of("?#"));
    }

} // namespace

void WindowLog::line(const std::string& text) const { log_->write_page_line(text, page_); }

void WindowLog::once(const std::string& key, const std::string& text)
{
    if (seen_.first(key))
        line(text);
}

void WindowLog::line_of(const std::optional<url::Url>& page, const std::string& text) const
{
    log_->write_page_line(text, page ? budget_key(*page) : std::string());
}

void WindowLog::new_page(const url::Url& address)
{
    seen_.new_page();
    page_ = budget_key(address);
}

} // namespace window
