#include "shell/window_notices.h"

#include "guard/refusal_line.h"

namespace kestrum_desktop {

void WindowNotices::line(const std::string& text) const
{
    shell_->log.write_page_line(text, page_);
}

void WindowNotices::new_page(const url::Url& address)
{
    seen_.new_page();
    std::string href = address.href();
    page_ = href.substr(0, href.find_first_of("?#"));
}

void WindowNotices::refused(const url::Url& address)
{
    once(address.href(), "refused " + short_address_for_log(address));
}

void WindowNotices::popup_refused(const url::Url& address)
{
    once("pop-up " + address.href(), "pop-up refused " + short_address_for_log(address));
}

void WindowNotices::handed_to_desktop(const url::Url& address) const
{
    line("opened in the desktop: " + short_address_for_log(address));
}

void WindowNotices::once(const std::string& key, const std::string& text)
{
    if (seen_.first(key))
        line(text);
}

} // namespace kestrum_desktop
