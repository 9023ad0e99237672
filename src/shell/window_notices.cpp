#include "shell/window_notices.h"

#include "guard/refusal_line.h"
#include "log/log.h"

namespace kestrum_desktop {

void WindowNotices::line(const std::string& text) const
{
    auto launch = shell_->launch.copy();
    if (launch)
        write_log_line(launch->log_path, text);
}

void WindowNotices::refused(const url::Url& address)
{
    once(address.href(), "refused " + short_address_for_log(address));
}

void WindowNotices::once(const std::string& key, const std::string& text)
{
    if (seen_.first(key))
        line(text);
}

} // namespace kestrum_desktop
