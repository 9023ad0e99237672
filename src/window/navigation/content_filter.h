#pragma once

// The request filter of a window: WebKit's content blocker, compiled from
// the rule list the program gives (WebKit's content-blocker JSON), refuses
// the subresources and connections the rules block. Compiling takes a moment and happens off the UI thread, so the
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

namespace window {

class ContentFilterGate {
public:
    // Gets ready to compile `rules` into `store_dir`, a folder of the
    // program's own, made when missing. When it is empty or cannot be made,
    // a fresh private temporary folder named after `temporary_prefix` takes
    // its place, removed again once the filter is loaded. `on_done` runs on
    // the UI thread once per attempt: with nothing when the filter was added
    // to `manager`, with the reason otherwise (then the gate stays shut until
    // `retry`).
    ContentFilterGate(WebKitUserContentManager* manager, std::string rules, std::string store_dir,
        std::string temporary_prefix, std::function<void(std::optional<std::string> error)> on_done);
    ~ContentFilterGate();
    ContentFilterGate(const ContentFilterGate&) = delete;
    ContentFilterGate& operator=(const ContentFilterGate&) = delete;

    // Starts compiling, once; later calls do nothing.
    void start();
    // After a failure: compiles again, from finding a folder on.
    void retry();
    bool ready() const;
    // The last attempt failed, with this reason; no attempt is under way.
    std::optional<std::string> failure() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace window
