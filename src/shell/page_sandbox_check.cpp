/*
 * Runs the sandbox decision once per process, normally on a thread of its own, and shares its
 * result. page_sandbox_verdict starts the check if nothing has yet, then blocks until the verdict
 * is there.
 */
#include "shell/page_sandbox_check.h"

#include "platform/thread_name.h"

#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrum_desktop {

namespace {

    struct Check {
        std::once_flag started;
        std::shared_future<PageSandboxVerdict> verdict;
    };

    Check& the_check()
    {
        static Check check;
        return check;
    }

} // namespace

void start_page_sandbox_check()
{
    Check& check = the_check();
    // A concurrent caller waits here until the first has set `verdict`, so the future it then
    // reads is valid.
    std::call_once(check.started, [&] {
        auto promise = std::make_shared<std::promise<PageSandboxVerdict>>();
        check.verdict = promise->get_future().share();
        auto decide = [promise] {
            try {
                promise->set_value(decide_page_sandbox(PageSandboxSwitches::from_environment()));
            } catch (...) {
                // The thread's body is noexcept: an exception let through would end the program,
                // so a failed check counts as sandbox off.
                promise->set_value({ false, "the check failed" });
            }
        };
        try {
            std::thread([decide]() noexcept {
                platform::name_this_thread("sandbox check");
                decide();
            }).detach();
        } catch (const std::system_error&) {
            decide(); // no thread to spare: decide here rather than not at all
        }
    });
}

PageSandboxVerdict page_sandbox_verdict()
{
    start_page_sandbox_check();
    return the_check().verdict.get();
}

} // namespace kestrum_desktop
