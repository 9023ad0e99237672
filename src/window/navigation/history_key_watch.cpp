#include "window/navigation/history_key_watch.h"

namespace window {

namespace {

constexpr const char* world = "history-keys";
constexpr const char* handler = "historyKey";

// Alt alone with an arrow (AltGr, Ctrl, Shift and Meta make other keys).
// The check waits for a task: every listener of the page has run by then.
constexpr const char* watch_script = R"JS((() => {
  const channel = window.webkit.messageHandlers.historyKey;
  const steps = { ArrowLeft: "back", ArrowRight: "forward" };
  addEventListener("keydown", (event) => {
    const step = steps[event.key];
    if (!step || !event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey
        || event.getModifierState("AltGraph"))
      return;
    setTimeout(() => { if (!event.defaultPrevented) channel.postMessage(step); }, 0);
  }, true);
})();)JS";

} // namespace

HistoryKeyWatch::HistoryKeyWatch(WebKitUserContentManager* manager, std::function<void(HistoryStep)> step)
    : step_(std::move(step))
    , channel_(manager, world, handler, watch_script, [this](const std::string& message) {
        if (message == "back")
            step_(HistoryStep::back);
        else if (message == "forward")
            step_(HistoryStep::forward);
    })
{
}

} // namespace window
