#pragma once

// The check of the workbench server's first output line: the event line in
// which it announces its address.

#include "url/url.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrum_desktop {

// What becomes of a server whose event line was refused.
enum class ServerFate {
    kill,        // SIGKILL, then its input is closed
    close_input, // only its input is closed; it ends by itself
};

struct EventLineAccepted {
    std::string address; // as reported; begins with "http://127.0.0.1:"
    url::Url parsed;     // http, host 127.0.0.1, no user name or password
};

struct EventLineRefused {
    std::string message; // the exact text for the error card
    ServerFate fate;
};

using EventLineVerdict = std::variant<EventLineAccepted, EventLineRefused>;

// Checks the first line exactly as read (its line end included when it has
// one, empty when the server closed its output without writing).
EventLineVerdict check_event_line(std::string_view line);

// The refusal of a first line that did not end within the reader's limit:
// "not JSON", quoting the start of `head` (what was read of the line).
EventLineRefused refuse_unended_first_line(std::string_view head);

// The workbench address test: only an address on 127.0.0.1 over plain http.
// The address must begin with "http://127.0.0.1:" and, parsed as browsers
// parse it, be http on host 127.0.0.1 with no user name or
// password; it is given parsed, or nothing.
std::optional<url::Url> local_workbench_address(std::string_view address);

// True when `local_workbench_address` accepts `address`.
bool is_local_workbench_address(std::string_view address);

} // namespace kestrum_desktop
