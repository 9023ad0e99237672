/*
 * Logs the origins of failed loads that the guard's rule would not have let through. The injected
 * script posts an element's address over the channel, report() tests it against the rule, and
 * `seen_` holds back repeats until new_page() clears it.
 */
#include "window/navigation/blocked_request_watch.h"

#include "guard/window_addresses.h"
#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"

namespace window {

namespace {

constexpr const char* world = "request-watch";
// The script spells this name out in `messageHandlers.failedLoad`; change both together, or its
// messages find no handler.
constexpr const char* handler = "failedLoad";

// Capture-phase error events reach the window for every element whose load
// failed; the address is whatever the element asked for.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.failedLoad;
  addEventListener("error", (event) => {
    const element = event.target;
    if (!(element instanceof Element)) return;
    const address = element.currentSrc || element.src || element.href || element.data || "";
    if (typeof address === "string" && address) channel.postMessage(address);
  }, true);
})();)JS";


std::string origin_of(const url::Url& address)
{
    std::string text = address.scheme + "://" + address.host.value_or("");
    if (address.port)
        text += ":" + std::to_string(*address.port);
    return text;
}

} // namespace

BlockedRequestWatch::BlockedRequestWatch(WebKitUserContentManager* manager, std::string asset_scheme, WindowLog& log)
    : asset_scheme_(std::move(asset_scheme))
    , log_(log)
    , channel_(manager, world, handler, watch_script, [this](const std::string& address) { report(address); })
{
}

void BlockedRequestWatch::report(const std::string& address)
{
    auto parsed = url::parse(address);
    // A permitted address that failed for another reason, such as a server that is down, ends here
    // and is not logged as blocked.
    if (!parsed || kestrum_desktop::window_may_load(*parsed, asset_scheme_))
        return;
    std::string origin = origin_of(*parsed);
    if (seen_.first(origin))
        log_.line("blocked " + origin);
}

} // namespace window
