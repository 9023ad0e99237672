#pragma once

// Whether the window's page processes run in WebKit's sandbox: wherever the
// machine lets bubblewrap build it, unless KESTRUM_NO_SANDBOX=1 turns it off.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrum_desktop {

struct PageSandboxVerdict {
    bool on = false;
    std::string reason; // why it is off

    // "page sandbox: on", or "page sandbox: off (<reason>)".
    std::string log_line() const;
};

// The variables the decision reads.
struct PageSandboxSwitches {
    std::optional<std::string> no_sandbox;  // KESTRUM_NO_SANDBOX: "1" turns the sandbox off
    // The bwrap the search path finds first, when it is not WebKit's own.
    std::optional<std::string> other_bwrap;
    // Why WebKit's folders cannot serve its sandbox (web_folders.h); empty when they can.
    std::string folders_blocker;
    // The folders WebKit will bind read-write, tried in the trial.
    std::vector<std::filesystem::path> web_folders;

    static PageSandboxSwitches from_environment();
};

// How long the trial of bubblewrap may take before it counts as failed.
inline constexpr std::chrono::milliseconds sandbox_trial_limit { 5000 };

// Off when `no_sandbox` is "1", or when WebKit's folders cannot serve the
// sandbox, without any trial; otherwise the trial of WebKit's sandbox tools
// decides, with `other_bwrap` tried in place of WebKit's bwrap when set.
// Blocks for the trial.
PageSandboxVerdict decide_page_sandbox(const PageSandboxSwitches& switches);

} // namespace kestrum_desktop
