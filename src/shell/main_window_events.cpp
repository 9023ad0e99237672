#include "shell/main_window_events.h"

#include "guard/load_failure.h"
#include "guard/navigation_policy.h"
#include "guard/page_load_check.h"
#include "guard/window_addresses.h"
#include "shell/main_window.h"
#include "shell/main_window_texts.h"
#include "shell/page_recovery.h"
#include "shell/push_splash_state.h"
#include "shell/splash_error.h"

#include <utility>

namespace kestrum_desktop {

MainWindowEvents::MainWindowEvents(
    window::AppHandle app, std::optional<std::filesystem::path> state_file, std::string state_note)
    : app_(std::move(app))
    , shell_(app_.state<Shell>())
    , asset_scheme_(app_.config().asset_scheme)
{
    // The window opens before the log does; the note waits for it.
    if (!state_note.empty())
        shell_->log.write_when_open(std::move(state_note));
    if (state_file)
        saver_ = std::make_unique<WindowStateSaver>(*state_file,
            [shell = shell_](const std::string& error) { shell->log.write("window state: not saved (" + error + ")"); });
}

std::optional<url::Url> running_workbench(Shell& shell)
{
    auto kept = shell.engine_process.lock();
    if (!kept->has_value())
        return std::nullopt;
    return url::parse((*kept)->address);
}

void MainWindowEvents::page_load(window::Window& window, const url::Url& address, window::PageLoadEvent event)
{
    shell_->log.flush();
    if (event == window::PageLoadEvent::Committed) {
        own_page_ = address.scheme == asset_scheme_;
        // A new page: it asks for the splash state when it wants it.
        shell_->splash_listening = false;
    } else if (event == window::PageLoadEvent::Finished) {
        // A page whose request was refused (another load was under way)
        // still gets what is pushed from now on.
        shell_->splash_listening = true;
    }
    if (event != window::PageLoadEvent::Finished)
        return;
    if (!own_page_ && shell_->once_workbench_shown)
        std::exchange(shell_->once_workbench_shown, {})();
    on_page_loaded(address, shell_->log, [&window](const std::string& script, std::function<void(std::string)> on_answer) {
        window.evaluate_script(script, std::move(on_answer));
    });
}

void MainWindowEvents::page_process_ended(window::Window& window, window::PageProcessEnd end)
{
    // On the splash, no card on it, sent to the running workbench: its page
    // has not committed, and reloading the splash would leave the window
    // there, as nothing sends it on again. A card comes back with the
    // splash instead.
    std::optional<url::Url> on_the_way;
    const auto& sent = shell_->workbench_sent;
    if (own_page_ && sent && shell_->splash.copy().kind != "error" && may_step_to(*sent, running_workbench(*shell_)))
        on_the_way = sent;
    recover_page(app_, window, end, own_page_, on_the_way);
}

bool MainWindowEvents::load_failed(window::Window&, const url::Url& address, const std::string& reason)
{
    auto message = workbench_load_failure(address, reason);
    if (message)
        show_splash_error(app_, ErrorCard::workbench_load, *message);
    return message.has_value();
}

namespace {

    // Why a workbench page is not a page, in the card's words.
    std::string bad_answer_reason(const window::BadPageAnswer& answer)
    {
        using Kind = window::BadPageAnswer::Kind;
        switch (answer.kind) {
        case Kind::no_answer:
            return "工作台在 " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(answer.waited).count())
                + " 秒内没有回应。";
        case Kind::error_status:
            return "工作台返回了错误（HTTP " + std::to_string(answer.status) + "）。";
        case Kind::empty:
            break;
        }
        return "工作台返回了空白页面。";
    }

} // namespace

void MainWindowEvents::bad_page_answer(window::Window&, const url::Url& address, const window::BadPageAnswer& answer)
{
    // A missing sub-page (a broken link inside the workbench) keeps the
    // server's own page; a server error, or the workbench's own address
    // answered with an error, leaves nothing to work with.
    if (answer.kind == window::BadPageAnswer::Kind::error_status && answer.status < 500) {
        auto running = running_workbench(*shell_);
        if (!running || running->href() != address.href())
            return;
    }
    if (auto message = workbench_load_failure(address, bad_answer_reason(answer)))
        show_splash_error(app_, ErrorCard::workbench_load, *message);
}

// The splash still shown says so in its detail line, its headline kept.
void MainWindowEvents::page_still_arriving(window::Window&, const url::Url&)
{
    push_splash_state(app_, SplashState { "status", "", main_window_texts().page_still_arriving });
}

void MainWindowEvents::request_filter_failed(window::Window&, const std::string& reason)
{
    show_splash_error(app_, ErrorCard::request_filter, request_filter_failure_text + reason);
}

void MainWindowEvents::state_changed(const window::WindowState& state)
{
    shell_->log.flush();
    if (saver_)
        saver_->save(state);
}

} // namespace kestrum_desktop
