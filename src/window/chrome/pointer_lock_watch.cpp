/*
 * Passes the page's pointer lock changes to a callback, by way of a script that posts one of two
 * words.
 */
#include "window/chrome/pointer_lock_watch.h"

namespace window {

namespace {

constexpr const char* world = "pointer-lock";
constexpr const char* handler = "pointerLock";

// The channel name in the script must match `handler`. Events the page dispatches itself are not
// trusted and are ignored.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.pointerLock;
  document.addEventListener("pointerlockchange", (event) => {
    if (event.isTrusted)
      channel.postMessage(document.pointerLockElement ? "locked" : "released").catch(() => {});
  }, true);
})();)JS";

} // namespace

PointerLockWatch::PointerLockWatch(WebKitUserContentManager* manager, std::function<void(bool locked)> changed)
    : channel_(manager, world, handler, watch_script, [changed = std::move(changed)](const std::string& message) {
        if (message == "locked" || message == "released")
            changed(message == "locked");
    })
{
}

} // namespace window
