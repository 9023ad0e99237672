#pragma once

// The check of the workbench server's first output line: the event line in
// which it announces its address.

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
    std::string address; // begins with "http://127.0.0.1:"
};

struct EventLineRefused {
    std::string message; // the exact text for the error card
    ServerFate fate;
};

using EventLineVerdict = std::variant<EventLineAccepted, EventLineRefused>;

// Checks the first line exactly as read (its line end included when it has
// one, empty when the server closed its output without writing).
EventLineVerdict check_event_line(std::string_view line);

// The workbench address test: only an address on 127.0.0.1 over plain http.
bool is_local_workbench_address(std::string_view address);

} // namespace kestrum_desktop
