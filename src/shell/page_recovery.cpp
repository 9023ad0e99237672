#include "shell/page_recovery.h"

#include "log/log.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/splash_error.h"

namespace kestrum_desktop {

bool PageProcessEnds::note(Clock::time_point now)
{
    ends_.push_back(now);
    while (!ends_.empty() && now - ends_.front() >= window)
        ends_.pop_front();
    return ends_.size() > limit;
}

void recover_page(const platform::AppHandle& app, platform::Window& window, platform::PageProcessEnd why,
    PageProcessEnds& ends)
{
    if (why == platform::PageProcessEnd::Requested)
        return;
    if (auto launch = app.state<Shell>()->launch.copy())
        write_log_line(launch->log_path,
            why == platform::PageProcessEnd::MemoryLimit ? "page process ended: memory limit" : "page process ended: crashed");

    if (ends.note(PageProcessEnds::Clock::now())) {
        // Counting starts afresh from the card, so "retry" gets a fair chance.
        ends.clear();
        show_splash_error(app, page_process_failure_text);
        return;
    }
    // The splash page asks for its state again as it loads; the workbench
    // reloads its own address.
    window.reload();
}

bool reopen_workbench(const platform::AppHandle& app)
{
    auto shell = app.state<Shell>();
    auto shown = shell->splash.copy();
    if (shown.kind != "error" || shown.text != page_process_failure_text)
        return false;
    std::string address;
    {
        auto kept = shell->engine_process.lock();
        if (!kept->has_value())
            return false;
        address = (*kept)->address;
    }
    auto parsed = url::parse(address);
    auto* window = app.window(main_window_label);
    if (!parsed || !window)
        return false;
    window->navigate(*parsed);
    return true;
}

} // namespace kestrum_desktop
