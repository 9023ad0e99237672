#include "window/navigation/activation_watch.h"

namespace window {

namespace {

constexpr const char* world = "activations";
constexpr const char* handler = "activation";

// A press begins an activation; its click (the mouse's, or the one WebKit
// makes of Enter on a link) belongs to it. A click with no press before it
// since the last release is an activation of its own. A release forgets the
// press only after the task it came in, which is the one its click comes in.
//
// A touch is one activation, however many fingers, and the mouse events
// WebKit makes of it belong to it: a press as the finger goes down (whatever
// the page does with the touch) and a release and click after it lifts, or,
// for a finger that does not drive the pointer, a press, release and click
// once a tap ends. The mouse release ends the touch, after its task. So does
// the lift of a touch that WebKit makes no press of after it: one cancelled,
// or taken by the page for itself (its start or its end prevented); a press
// made while the finger was down still has its click. A touch that WebKit
// turns into a scroll makes no press either.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.activation;
  const send = (message) => { channel.postMessage(message).catch(() => {}); };
  const post = () => send("activation");
  const later = (task) => { setTimeout(task, 0); };
  // After the task the event came in, and so after its click.
  const settle = () => later(() => send("settled"));
  const on = (type, listener) => {
    addEventListener(type, (event) => { if (event.isTrusted) listener(event); }, true);
  };
  let pressed = false;
  let touching = false;
  let taken = false;
  on("keydown", (event) => {
    if (event.key === "Escape")
      return;
    pressed = true;
    touching = false;
    post();
  });
  on("mousedown", () => {
    pressed = true;
    if (!touching)
      post();
  });
  on("touchstart", (event) => {
    if (!touching) {
      touching = true;
      taken = false;
      post();
    }
    later(() => { taken = taken || event.defaultPrevented; });
  });
  on("wheel", () => { touching = false; });
  const lifted = (event) => {
    if (event.touches.length > 0)
      return;
    later(() => {
      if (event.type === "touchcancel" || taken || event.defaultPrevented)
        touching = false;
    });
    settle();
  };
  on("touchend", lifted);
  on("touchcancel", lifted);
  on("mouseup", () => { later(() => { pressed = false; touching = false; }); settle(); });
  on("keyup", () => { later(() => { pressed = false; }); settle(); });
  on("click", () => {
    if (!pressed && !touching) {
      post();
      settle();
    }
    pressed = false;
  });
  on("contextmenu", settle);
  on("blur", (event) => { if (event.target === window) settle(); });
})();)JS";

} // namespace

ActivationWatch::ActivationWatch(WebKitUserContentManager* manager)
    : channel_(manager, world, handler, watch_script, [this](const std::string& message) {
        if (message == "activation")
            ++latest_;
        else if (message == "settled")
            settled_ = latest_;
    })
{
}

} // namespace window
