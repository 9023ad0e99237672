#pragma once

// Whether the page holds the pointer, as its own document says: a script in
// a world of the window's own (pages cannot reach it) reports each change of
// the document's locked element. WebKit tells the window nothing when the
// lock ends (Esc, the page's own exit, the element removed).

#include "window/navigation/isolated_script_channel.h"

#include <webkit2/webkit2.h>

#include <functional>

namespace window {

class PointerLockWatch {
public:
    // `changed` gets true when a document of the page took the pointer,
    // false when it gave it back.
    PointerLockWatch(WebKitUserContentManager* manager, std::function<void(bool locked)> changed);
    PointerLockWatch(const PointerLockWatch&) = delete;
    PointerLockWatch& operator=(const PointerLockWatch&) = delete;

private:
    IsolatedScriptChannel channel_;
};

} // namespace window
