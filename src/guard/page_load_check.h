#pragma once

#include "platform/gtk/window.h"
#include "url/url.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrum_desktop {

// Asks the workbench page whether it rendered (143 characters).
inline constexpr const char* render_check_script
    = "document.getElementById('new-chat') ? 'workbench rendered' : 'unexpected page: ' + "
      "(document.body ? document.body.innerText.slice(0, 160) : '')";

// scheme "://" host [":" port] path — no query, no fragment.
std::string short_page_address(const url::Url& address);

// "page loaded " and the short page address, cut to 2,048 bytes with "…".
std::string page_loaded_line(const url::Url& address);

// The render check's JSON answer as one log line: double quotes stripped
// from both ends, each backslash-n pair turned into a space.
std::string clean_render_answer(std::string answer);

// Logs a finished page load while the log is open (`log_path` is set), and
// on the workbench root runs the render check and logs its answer.
void on_page_loaded(platform::Window& window, const std::optional<std::filesystem::path>& log_path,
    const url::Url& address, platform::PageLoadEvent event);

} // namespace kestrum_desktop
