#pragma once

// The request filter of a window: WebKit's content blocker, compiled from
// a rule list, refuses every subresource and connection except the
// program's own scheme, http/https/ws/wss on 127.0.0.1, data:, blob: and
// about:. Compiling takes a moment and happens off the UI thread, so the
// window holds web pages back until the filter is in place. It starts once
// the window's first page has committed (or a web page is wanted sooner),
// so it does not compete with the window's start for the processor.

#include "platform/gtk/gobject_ptr.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The rule list in WebKit's content-blocker JSON form.
std::string content_filter_rules(const std::string& asset_scheme);

class ContentFilterGate {
public:
    // Gets ready to compile the rules into `store_dir` (when empty, a fresh
    // temporary folder, removed again once the filter is loaded). `on_done`
    // runs on the UI thread once: with nothing when the filter was added to
    // `manager`, with the reason otherwise (then the gate never opens).
    ContentFilterGate(WebKitUserContentManager* manager, const std::string& asset_scheme, std::string store_dir,
        std::function<void(std::optional<std::string> error)> on_done);
    ~ContentFilterGate();
    ContentFilterGate(const ContentFilterGate&) = delete;
    ContentFilterGate& operator=(const ContentFilterGate&) = delete;

    // Starts compiling, once; later calls do nothing.
    void start();
    bool ready() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
