#include "platform/gtk/activation_watch.h"

namespace platform {

namespace {

constexpr const char* world = "activations";
constexpr const char* handler = "activation";

// A press begins an activation; its click (the mouse's, or the one WebKit
// makes of Enter on a link) belongs to it. A click with no press before it
// since the last release is an activation of its own. A release forgets the
// press only after the task it came in, which is the one its click comes in.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.activation;
  const post = () => { channel.postMessage("activation").catch(() => {}); };
  let pressed = false;
  const press = (event) => {
    if (!event.isTrusted)
      return;
    pressed = true;
    post();
  };
  const release = (event) => {
    if (event.isTrusted)
      setTimeout(() => { pressed = false; }, 0);
  };
  for (const type of ["mousedown", "keydown", "touchstart"])
    addEventListener(type, press, true);
  for (const type of ["mouseup", "keyup", "touchend", "touchcancel"])
    addEventListener(type, release, true);
  addEventListener("click", (event) => {
    if (!event.isTrusted)
      return;
    if (!pressed)
      post();
    pressed = false;
  }, true);
})();)JS";

} // namespace

ActivationWatch::ActivationWatch(WebKitUserContentManager* manager)
    : channel_(manager, world, handler, watch_script, [this](const std::string& message) {
        if (message == "activation")
            ++latest_;
    })
{
}

} // namespace platform
