#include "window/downloads/download_link_watch.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace window {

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
//
// A data link's bytes are read here, in the page, the way the Fetch
// standard reads a data address, and its click is sent to a blob of them:
// the link's address points at the blob until the click has been followed,
// and then at its data address again. A data address that does not decode
// is left as it is.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.downloadLink;
  const hexValue = (c) => (c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 70 ? c - 55 : c >= 97 && c <= 102 ? c - 87 : -1);
  const percentDecoded = (text) => {
    const bytes = new Uint8Array(text.length);
    let size = 0;
    for (let i = 0; i < text.length; ++i) {
      let c = text.charCodeAt(i);
      if (c === 37 && i + 2 < text.length) {
        const high = hexValue(text.charCodeAt(i + 1)), low = hexValue(text.charCodeAt(i + 2));
        if (high >= 0 && low >= 0) {
          c = high * 16 + low;
          i += 2;
        }
      }
      bytes[size++] = c;
    }
    return bytes.subarray(0, size);
  };
  const base64Marker = /;\x20*base64[\t\n\f\r\x20]*$/i;
  const dataBytes = (href) => {
    const comma = href.indexOf(",");
    if (comma < 0)
      return null;
    const fragment = href.indexOf("#", comma);
    const body = href.slice(comma + 1, fragment < 0 ? href.length : fragment);
    const type = href.slice(5, comma);
    if (!base64Marker.test(type))
      return { type, bytes: body.includes("%") ? percentDecoded(body) : new TextEncoder().encode(body) };
    let binary;
    try {
      binary = atob(body.includes("%") ? new TextDecoder("latin1").decode(percentDecoded(body)) : body);
    } catch (error) {
      return null;
    }
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i)
      bytes[i] = binary.charCodeAt(i);
    return { type: type.replace(base64Marker, ""), bytes };
  };
  addEventListener("click", (event) => {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    const link = path.find((node) =>
      (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute("download"));
    if (!link || typeof link.href !== "string" || !link.href)
      return;
    let href = link.href;
    // Cut, a name can end in half a character; the page's own may hold one.
    const name = String(link.getAttribute("download")).slice(0, 1024).toWellFormed();
    let data = null;
    const made = href.startsWith("data:") ? dataBytes(href) : null;
    if (made) {
      const blob = URL.createObjectURL(new Blob([made.bytes]));
      const written = link.getAttribute("href");
      link.setAttribute("href", blob);
      setTimeout(() => {
        if (link.getAttribute("href") === blob)
          link.setAttribute("href", written);
        URL.revokeObjectURL(blob);
      }, 0);
      data = { type: made.type.slice(0, 1024), size: made.bytes.length };
      href = blob;
    }
    channel.postMessage(JSON.stringify({ length: href.length, start: href.slice(0, 1024), name, data })).catch(() => {});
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
    ClickedLink link { name.substr(0, name_bytes), std::nullopt };
    const auto& data = fields["data"];
    if (data.is_object()) {
        if (!data["type"].is_string() || !data["size"].is_number_unsigned())
            return;
        link.data = MadeFromData { data["type"].get<std::string>().substr(0, name_bytes), data["size"].get<std::size_t>() };
    }
    forget_stale();
    if (clicks_.size() >= most_clicks)
        clicks_.pop_front();
    auto stale_at = std::chrono::steady_clock::now() + fresh + std::chrono::seconds(length / bytes_per_second_more);
    clicks_.push_back({ std::move(key), std::move(link), stale_at });
}

void DownloadLinkWatch::forget_stale()
{
    auto now = std::chrono::steady_clock::now();
    std::erase_if(clicks_, [&](const Click& click) { return now > click.stale_at; });
}

std::optional<DownloadLinkWatch::ClickedLink> DownloadLinkWatch::take(std::string_view address)
{
    forget_stale();
    if (clicks_.empty())
        return std::nullopt;
    auto key = key_of(address);
    auto it = std::find_if(clicks_.begin(), clicks_.end(), [&](const Click& click) { return click.key == key; });
    if (it == clicks_.end())
        return std::nullopt;
    ClickedLink link = std::move(it->link);
    clicks_.erase(it);
    return link;
}

} // namespace window
