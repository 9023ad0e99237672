#include "shell/page_recovery.h"

#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/splash_error.h"

#include <utility>

namespace kestrum_desktop {

PageProcessAction PageProcessEnds::note(Clock::time_point now, bool memory_limit)
{
    ends_.push_back(now);
    while (!ends_.empty() && now - ends_.front() >= window)
        ends_.pop_front();
    const bool memory_again = memory_limit && last_memory_limit_ && now - *last_memory_limit_ < memory_window;
    if (memory_limit)
        last_memory_limit_ = now;
    if (ends_.size() <= limit && !memory_again) {
        card_shown_ = false;
        return PageProcessAction::reload;
    }
    return std::exchange(card_shown_, true) ? PageProcessAction::stop : PageProcessAction::show_card;
}

void PageProcessEnds::clear()
{
    ends_.clear();
    last_memory_limit_.reset();
    card_shown_ = false;
}

void recover_page(const window::AppHandle& app, window::Window& window, window::PageProcessEnd why, bool own_page,
    const std::optional<url::Url>& on_the_way)
{
    if (why == window::PageProcessEnd::Requested)
        return;
    auto shell = app.state<Shell>();
    shell->log.write(
        why == window::PageProcessEnd::MemoryLimit ? "page process ended: memory limit" : "page process ended: crashed");
    if (own_page && !on_the_way) {
        // The splash asks for the state again as it loads: the card comes
        // back with its buttons. Not counted: it was not the workbench.
        window.reload();
        return;
    }

    const bool memory_limit = why == window::PageProcessEnd::MemoryLimit;
    switch (shell->page_process_ends.lock()->note(PageProcessEnds::Clock::now(), memory_limit)) {
    case PageProcessAction::reload:
        // The workbench reloads its own address, or loads it for the first
        // time when the splash was on its way there.
        if (on_the_way)
            window.navigate(*on_the_way);
        else
            window.reload();
        return;
    case PageProcessAction::show_card:
        show_splash_error(app, ErrorCard::page_process, memory_limit ? page_memory_failure_text : page_process_failure_text);
        return;
    case PageProcessAction::stop:
        return;
    }
}

bool reopen_workbench(const window::AppHandle& app)
{
    auto shell = app.state<Shell>();
    auto card = shell->splash.copy().card;
    auto* window = app.window(main_window_label);
    if (card == ErrorCard::request_filter && window)
        window->retry_request_filter();
    // A server whose page could not be loaded (refused, no answer, an
    // error) would only fail the same way again: it is replaced instead.
    if (card != ErrorCard::page_process && card != ErrorCard::request_filter)
        return false;
    std::string address;
    {
        auto kept = shell->engine_process.lock();
        if (!kept->has_value())
            return false;
        address = (*kept)->address;
    }
    auto parsed = url::parse(address);
    if (!parsed || !window)
        return false;
    shell->workbench_sent = *parsed;
    window->navigate(*parsed);
    return true;
}

} // namespace kestrum_desktop
