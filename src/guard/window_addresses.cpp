#include "guard/window_addresses.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

namespace kestrum_desktop {

namespace {

// One row per scheme the window knows: what an address of it is on the
// loopback host and on any other host (or none).
struct SchemeRow {
    std::string_view scheme;
    AddressKind on_loopback;
    AddressKind elsewhere;
    bool desktop_opens; // the desktop's browser or mail program, on any host
    bool server_speaks; // the workbench server serves it (plain http only)
};

constexpr std::array<SchemeRow, 8> scheme_rows { {
    { "http", AddressKind::workbench_page, AddressKind::web_elsewhere, true, true },
    { "https", AddressKind::workbench_page, AddressKind::web_elsewhere, true, false },
    { "ws", AddressKind::workbench_socket, AddressKind::other, false, false },
    { "wss", AddressKind::workbench_socket, AddressKind::other, false, false },
    { "data", AddressKind::inline_data, AddressKind::inline_data, false, false },
    { "blob", AddressKind::blob, AddressKind::blob, false, false },
    { "about", AddressKind::about, AddressKind::about, false, false },
    { "mailto", AddressKind::mail, AddressKind::mail, true, false },
} };

const SchemeRow* row_for(std::string_view scheme)
{
    for (const auto& row : scheme_rows)
        if (row.scheme == scheme)
            return &row;
    return nullptr;
}

// Content-blocker patterns are regular expressions without alternation.
std::string regex_escape(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (std::string_view("\\^$.*+?()[]{}|/").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

nlohmann::json rule(const std::string& url_filter, const char* action)
{
    return { { "trigger", { { "url-filter", url_filter } } }, { "action", { { "type", action } } } };
}

nlohmann::json let_through(const std::string& url_filter) { return rule(url_filter, "ignore-previous-rules"); }

// The loopback host as WebKit writes an address: after the scheme, maybe
// user info, then the host followed by a port or the path, so that
// "127.0.0.1.other" and "127.0.0.1:x@other" never match.
std::string on_loopback_pattern(std::string_view scheme)
{
    return "^" + regex_escape(scheme) + "://([^/?#@]*@)?" + regex_escape(loopback_host) + "(:[0-9]+)?/";
}

} // namespace

AddressKind address_kind(const url::Url& address, std::string_view asset_scheme)
{
    if (!asset_scheme.empty() && address.scheme == asset_scheme)
        return AddressKind::program_page;
    const SchemeRow* row = row_for(address.scheme);
    if (!row)
        return AddressKind::other;
    return address.host == loopback_host ? row->on_loopback : row->elsewhere;
}

bool window_may_load(AddressKind kind)
{
    switch (kind) {
    case AddressKind::program_page:
    case AddressKind::workbench_page:
    case AddressKind::workbench_socket:
    case AddressKind::inline_data:
    case AddressKind::blob:
    case AddressKind::about:
        return true;
    case AddressKind::web_elsewhere:
    case AddressKind::mail:
    case AddressKind::other:
        return false;
    }
    return false;
}

bool desktop_opens(const url::Url& address)
{
    const SchemeRow* row = row_for(address.scheme);
    return row && row->desktop_opens;
}

bool is_workbench_server_address(const url::Url& address)
{
    const SchemeRow* row = row_for(address.scheme);
    return row && row->server_speaks && address.host == loopback_host;
}

bool is_workbench_blob(const url::Url& address)
{
    if (address.scheme != "blob")
        return false;
    auto origin = url::parse(address.path);
    return origin && is_workbench_page(*origin);
}

std::string request_filter_rules(std::string_view asset_scheme)
{
    nlohmann::json rules = nlohmann::json::array({ rule(".*", "block") });
    rules.push_back(let_through("^" + regex_escape(asset_scheme) + ":"));
    for (const auto& row : scheme_rows) {
        if (window_may_load(row.elsewhere))
            rules.push_back(let_through("^" + regex_escape(row.scheme) + ":"));
        else if (window_may_load(row.on_loopback))
            rules.push_back(let_through(on_loopback_pattern(row.scheme)));
    }
    nlohmann::json popups = let_through(".*");
    popups["trigger"]["resource-type"] = nlohmann::json::array({ "popup" });
    rules.push_back(popups);
    return rules.dump();
}

} // namespace kestrum_desktop
