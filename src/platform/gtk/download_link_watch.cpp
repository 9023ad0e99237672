#include "platform/gtk/download_link_watch.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace platform {

namespace {

constexpr const char* world = "download-links";
constexpr const char* handler = "downloadLink";
// Clicks a page can pile up before the window sees a navigation.
constexpr std::size_t most_clicks = 16;
// The most of a suggested name kept; the cleaned name is shorter still.
constexpr std::size_t name_bytes = 1024;

// The address's length and start: what a report and a navigation compare.
std::string key_of(std::string_view address)
{
    return std::to_string(address.size()) + ":" + std::string(address.substr(0, DownloadLinkWatch::compared));
}

// A link's address, as WebKit serialises it, is ASCII: its length in
// JavaScript's units is its length in bytes. 1024 is `compared`.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.downloadLink;
  addEventListener("click", (event) => {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    const link = path.find((node) =>
      (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute("download"));
    if (!link || typeof link.href !== "string" || !link.href)
      return;
    const href = link.href;
    // Cut, a name can end in half a character; the page's own may hold one.
    const name = String(link.getAttribute("download")).slice(0, 1024).toWellFormed();
    channel.postMessage(JSON.stringify({ length: href.length, start: href.slice(0, 1024), name })).catch(() => {});
  }, true);
})();)JS";

} // namespace

DownloadLinkWatch::DownloadLinkWatch(WebKitUserContentManager* manager)
    : channel_(manager, world, handler, watch_script, [this](const std::string& message) { report(message); })
{
}

void DownloadLinkWatch::report(const std::string& message)
{
    auto fields = nlohmann::json::parse(message, nullptr, false);
    if (!fields.is_object() || !fields["length"].is_number_unsigned() || !fields["start"].is_string() || !fields["name"].is_string())
        return;
    auto start = fields["start"].get<std::string>();
    auto name = fields["name"].get<std::string>();
    auto length = fields["length"].get<std::size_t>();
    auto key = std::to_string(length) + ":" + start.substr(0, compared);
    forget_stale();
    if (clicks_.size() >= most_clicks)
        clicks_.pop_front();
    auto stale_at = std::chrono::steady_clock::now() + fresh + std::chrono::seconds(length / bytes_per_second_more);
    clicks_.push_back({ std::move(key), name.substr(0, name_bytes), stale_at });
}

void DownloadLinkWatch::forget_stale()
{
    auto now = std::chrono::steady_clock::now();
    std::erase_if(clicks_, [&](const Click& click) { return now > click.stale_at; });
}

std::optional<std::string> DownloadLinkWatch::take(std::string_view address)
{
    forget_stale();
    if (clicks_.empty())
        return std::nullopt;
    auto key = key_of(address);
    auto it = std::find_if(clicks_.begin(), clicks_.end(), [&](const Click& click) { return click.key == key; });
    if (it == clicks_.end())
        return std::nullopt;
    std::string name = std::move(it->name);
    clicks_.erase(it);
    return name;
}

} // namespace platform
