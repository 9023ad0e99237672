#pragma once

// Alt+Left and Alt+Right, back and forward, on keys the page left alone.
// WebKit takes these keys for its own default actions (scrolling), so it
// never hands them back to the window as unhandled; whether the page
// handled one is its own `preventDefault`. A script in a world of its own
// (pages cannot reach it, nor forge a trusted key) waits until the key's
// dispatch is over and reports each one no handler prevented.

#include "window/navigation/isolated_script_channel.h"

#include <webkit2/webkit2.h>

#include <functional>

namespace window {

enum class HistoryStep { back, forward };

class HistoryKeyWatch {
public:
    HistoryKeyWatch(WebKitUserContentManager* manager, std::function<void(HistoryStep)> step);
    HistoryKeyWatch(const HistoryKeyWatch&) = delete;
    HistoryKeyWatch& operator=(const HistoryKeyWatch&) = delete;

private:
    std::function<void(HistoryStep)> step_;
    IsolatedScriptChannel channel_;
};

} // namespace window
