/*
 * Decides whether the page processes get WebKit's sandbox and words the answer for the log. The
 * environment and WebKit's folders are gathered into a plain struct first, so the decision reads
 * no variables itself and works on whatever switches it is given. Two refusals that need no trial
 * come before the one that does.
 */
#include "shell/page_sandbox.h"

#include "platform/gtk/webkit_sandbox_tools.h"
#include "platform/web_folders.h"

#include <cstdlib>

namespace kestrum_desktop {

namespace {

    std::optional<std::string> variable(const char* name)
    {
        const char* value = std::getenv(name);
        // Unset gives nullopt and set to nothing gives an empty string, so the two stay apart.
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

} // namespace

std::string PageSandboxVerdict::log_line() const
{
    return on ? "page sandbox: on" : "page sandbox: off (" + reason + ")";
}

PageSandboxSwitches PageSandboxSwitches::from_environment()
{
    const platform::WebFolders& folders = platform::web_folders();
    PageSandboxSwitches switches { variable("KESTRUM_NO_SANDBOX"), variable("KESTRUM_SANDBOX_BWRAP"),
        folders.sandbox_blocker, {} };
    for (const auto& folder : { folders.cache, folders.data })
        if (folder)
            switches.web_folders.push_back(*folder);
    return switches;
}

PageSandboxVerdict decide_page_sandbox(const PageSandboxSwitches& switches)
{
    // Only the exact text "1" counts: "0", "true" or an unset variable passes on to the next test.
    if (switches.no_sandbox == "1")
        return { false, "KESTRUM_NO_SANDBOX=1" };
    if (!switches.folders_blocker.empty())
        return { false, switches.folders_blocker };
    platform::SandboxTools tools = platform::webkit_sandbox_tools();
    if (switches.trial_bwrap)
        tools.bwrap = *switches.trial_bwrap;
    platform::SandboxTrial trial = platform::try_sandbox(tools, sandbox_trial_limit, switches.web_folders);
    return { trial.usable, trial.reason };
}

} // namespace kestrum_desktop
