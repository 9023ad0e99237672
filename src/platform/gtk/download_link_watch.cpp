/*
 * Keeps a short queue of clicked download addresses, oldest first: the script's messages fill it
 * through report, and each matching navigation takes one out. Both ends drop stale entries before
 * they look at the queue, and both compare the href of a parsed address, not the page's raw text.
 */
#include "platform/gtk/download_link_watch.h"

#include <algorithm>

namespace platform {

namespace {

constexpr const char* world = "download-links";
constexpr const char* handler = "downloadLink";
// Clicks a page can pile up before the window sees a navigation.
constexpr std::size_t most_clicks = 16;

constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.downloadLink;
  addEventListener("click", (event) => {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    const link = path.find((node) =>
      (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute("download"));
    if (link && typeof link.href === "string" && link.href) channel.postMessage(link.href);
  }, true);
})();)JS";

} // namespace

DownloadLinkWatch::DownloadLinkWatch(WebKitUserContentManager* manager)
    : channel_(manager, world, handler, watch_script, [this](const std::string& href) { report(href); })
{
}

void DownloadLinkWatch::report(const std::string& href)
{
    auto address = url::parse(href);
    if (!address)
        return;
    // Stale clicks go first, so a fresh one is pushed out only when sixteen fresh ones are held:
    // the seventeenth drops the oldest.
    forget_stale();
    if (clicks_.size() >= most_clicks)
        clicks_.pop_front();
    clicks_.push_back({ address->href(), std::chrono::steady_clock::now() });
}

void DownloadLinkWatch::forget_stale()
{
    auto now = std::chrono::steady_clock::now();
    // Clicks are appended in time order, so the loop can stop at the first fresh one. An age of
    // exactly two seconds still counts as fresh.
    while (!clicks_.empty() && now - clicks_.front().at > fresh)
        clicks_.pop_front();
}

bool DownloadLinkWatch::take(const url::Url& address)
{
    forget_stale();
    auto href = address.href();
    auto it = std::find_if(clicks_.begin(), clicks_.end(), [&](const Click& click) { return click.href == href; });
    if (it == clicks_.end())
        return false;
    // One navigation uses up one click: two clicks on the same link leave two entries.
    clicks_.erase(it);
    return true;
}

} // namespace platform
