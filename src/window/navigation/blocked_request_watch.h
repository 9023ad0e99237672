#pragma once

// Names in the log the hosts whose requests the request filter refused.
// WebKitGTK reports content-blocker refusals only to the page's console,
// which the UI process cannot read; what a page can see is that an element
// failed to load. A script in a world of its own (pages cannot reach it)
// reports each failed element's address; the ones the program's rule does
// not let through are logged as "blocked <origin>", once per origin per page.
// Refused fetch, XMLHttpRequest and WebSocket connections leave no trace
// there and are not logged.

#include "window/navigation/isolated_script_channel.h"
#include "window/navigation/once_per_page.h"
#include "window/window_log.h"
#include "url/url.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace window {

class BlockedRequestWatch {
public:
    // The request filter's rule is the guard's window_may_load() for
    // `asset_scheme`; `log` is the window's and outlives this object.
    BlockedRequestWatch(WebKitUserContentManager* manager, std::string asset_scheme, WindowLog& log);
    BlockedRequestWatch(const BlockedRequestWatch&) = delete;
    BlockedRequestWatch& operator=(const BlockedRequestWatch&) = delete;

    // The window committed a new page.
    void new_page() { seen_.new_page(); }

private:
    void report(const std::string& address);

    std::string asset_scheme_;
    WindowLog& log_;
    OncePerPage seen_;
    IsolatedScriptChannel channel_;
};

} // namespace window
