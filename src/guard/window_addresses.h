#pragma once

// Which addresses belong to the window, stated once. Every decision of the
// guard (navigations, downloads, permissions, reloads, load failures, the
// render check) and the request filter's rule text are made from the one
// table in window_addresses.cpp, so the compiled filter and the predicates
// cannot drift apart.

#include "url/url.h"

#include <string>
#include <string_view>

namespace kestrum_desktop {

inline constexpr std::string_view loopback_host = "127.0.0.1";

enum class AddressKind {
    program_page,     // the program's own scheme (the splash page and its parts)
    workbench_page,   // http or https on 127.0.0.1, any port: the workbench
    workbench_socket, // ws or wss on 127.0.0.1: the workbench's connections
    inline_data,      // data:
    blob,             // blob: (its own origin decides where it may go)
    about,            // about:
    web_elsewhere,    // http or https on any other host, or none
    mail,             // mailto:
    other,            // every other scheme, and sockets to other hosts
};

// What `address` is to the window. Exact, byte for byte, on the parsed
// parts: the parser has already made 127.1, 0x7f.1 and 2130706433 into
// 127.0.0.1 and the scheme lower case.
AddressKind address_kind(const url::Url& address, std::string_view asset_scheme);

// A page of the window may load it (a part, a frame, a connection).
bool window_may_load(AddressKind kind);
inline bool window_may_load(const url::Url& address, std::string_view asset_scheme)
{
    return window_may_load(address_kind(address, asset_scheme));
}

// The workbench: http or https on 127.0.0.1.
inline bool is_workbench_page(const url::Url& address)
{
    return address_kind(address, {}) == AddressKind::workbench_page;
}

// http, https or mailto on any host: the desktop's browser or mail program
// opens it.
bool desktop_opens(const url::Url& address);

// An address the workbench server serves: plain http on 127.0.0.1 (the
// start-up only ever sends the window there).
bool is_workbench_server_address(const url::Url& address);

// A blob made by a workbench page: "blob:http://127.0.0.1:8765/<id>".
bool is_workbench_blob(const url::Url& address);

// The same rule as WebKit's content-blocker rule list (JSON): everything is
// blocked, then what a page of the window may load is let through. A
// pop-up's load is let through to the window's new-window handler, which
// decides it and never opens a window.
std::string request_filter_rules(std::string_view asset_scheme);

} // namespace kestrum_desktop
