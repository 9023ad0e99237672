/*
 * Works out whether page processes can be sandboxed, gathering the inputs first and judging them
 * afterwards. from_environment collects the variables, the search path's bwrap and WebKit's
 * folders into a PageSandboxSwitches. decide_page_sandbox then settles the cheap refusals before
 * it runs the blocking trial.
 */
#include "shell/page_sandbox.h"

#include "window/app/webkit_sandbox_tools.h"
#include "window/app/web_folders.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace kestrum_desktop {

namespace {

    std::optional<std::string> variable(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    // The bwrap the search path finds first, when it is another file than
    // WebKit's: the user's own is the one to judge the machine by (and a
    // test puts its stand-in there). Nothing else names a program to try.
    std::optional<std::string> other_bwrap_on_search_path(const std::filesystem::path& webkits)
    {
        const char* path = std::getenv("PATH");
        if (!path)
            return std::nullopt;
        std::string_view folders = path;
        // The last folder has no colon after it, so its end is the text's size. For "/a:/b" `at`
        // goes 0, 3, 6, and 6 is past the size of 5, which ends the loop.
        for (std::size_t at = 0; at <= folders.size();) {
            std::size_t end = std::min(folders.find(':', at), folders.size());
            std::string_view folder = folders.substr(at, end - at);
            at = end + 1;
            // An empty or relative entry would depend on the current directory.
            if (folder.empty() || folder.front() != '/')
                continue;
            std::filesystem::path candidate = std::filesystem::path(folder) / "bwrap";
            std::error_code ec;
            if (!std::filesystem::is_regular_file(candidate, ec) || ::access(candidate.c_str(), X_OK) != 0)
                continue;
            // The first runnable bwrap settles the search, even when it turns out to be WebKit's
            // own file under another path. A comparison that fails gives false, so the candidate
            // then counts as another file.
            if (std::filesystem::equivalent(candidate, webkits, ec))
                return std::nullopt;
            return candidate.string();
        }
        return std::nullopt;
    }

} // namespace

std::string PageSandboxVerdict::log_line() const
{
    return on ? "page sandbox: on" : "page sandbox: off (" + reason + ")";
}

PageSandboxSwitches PageSandboxSwitches::from_environment()
{
    const window::WebFolders& folders = window::web_folders();
    PageSandboxSwitches switches { variable("KESTRUM_NO_SANDBOX"),
        other_bwrap_on_search_path(window::webkit_sandbox_tools().bwrap), folders.sandbox_blocker, {} };
    for (const auto& folder : { folders.cache, folders.data })
        if (folder)
            switches.web_folders.push_back(*folder);
    return switches;
}

PageSandboxVerdict decide_page_sandbox(const PageSandboxSwitches& switches)
{
    // Only the exact text "1" counts: "0" or an empty value still goes on to the checks below.
    if (switches.no_sandbox == "1")
        return { false, "KESTRUM_NO_SANDBOX=1" };
    if (!switches.folders_blocker.empty())
        return { false, switches.folders_blocker };
    window::SandboxTools tools = window::webkit_sandbox_tools();
    if (switches.other_bwrap)
        tools.bwrap = *switches.other_bwrap;
    window::SandboxTrial trial = window::try_sandbox(tools, sandbox_trial_limit, switches.web_folders);
    return { trial.usable, trial.reason };
}

} // namespace kestrum_desktop
