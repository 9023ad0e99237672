#pragma once

#include "log/diagnostic_log.h"
#include "url/url.h"

#include <functional>
#include <string>

namespace kestrum_desktop {

// Asks the workbench page whether it rendered (143 characters).
inline constexpr const char* render_check_script
    = "document.getElementById('new-chat') ? 'workbench rendered' : 'unexpected page: ' + "
      "(document.body ? document.body.innerText.slice(0, 160) : '')";

// The render check as the window runs it for the page at `address`: in the
// document at that address (fragment aside) only; in any other (the splash
// still shown, a page since replaced) it answers null, and nothing is logged.
std::string render_check_for(const url::Url& address);

// scheme "://" host [":" port] path — no query, no fragment.
std::string short_page_address(const url::Url& address);

// "page loaded " and the short page address, cut to 2,048 bytes with "…".
std::string page_loaded_line(const url::Url& address);

// The render check's JSON answer as one log line: double quotes stripped
// from both ends, each backslash-n pair turned into a space.
std::string clean_render_answer(std::string answer);

// Runs a script in the window's page and hands its answer (JSON text, ""
// when it failed) to the callback, on the UI thread.
using ScriptRunner = std::function<void(const std::string& script, std::function<void(std::string answer)> on_answer)>;

// A page finished loading: logs it while the log is open, and on the
// workbench root runs the render check and logs its answer.
void on_page_loaded(const url::Url& address, DiagnosticLog& log, const ScriptRunner& run_script);

} // namespace kestrum_desktop
