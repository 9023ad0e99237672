#pragma once

// Counts the user's activations of the page: a press of a mouse button, a
// key or a touch (one tap is one, the mouse events WebKit makes of it
// included), and a click that came without one. A screen reader's press
// through the accessibility interface is one too: WebKit makes a mouse
// press, release and click of it. A script in a world of its own (pages
// cannot reach it, nor forge a trusted event) reports each as it begins,
// ahead of anything the page does in answer, so a navigation WebKit marks
// as the user's carries the number of the activation it answered. Script
// calls (`a.click()`, `dispatchEvent`) and the window's own scripts make no
// trusted events and count nothing. Esc, the user's way out of a locked
// pointer or a full screen, is no activation.
//
// An activation is under way from its press (or its click without one)
// until the task of its release, and so its click, has ended; a context
// menu, or the page losing the focus, ends it too, as their release may
// never reach the page.

#include "window/navigation/isolated_script_channel.h"

#include <webkit2/webkit2.h>

#include <cstdint>

namespace window {

class ActivationWatch {
public:
    explicit ActivationWatch(WebKitUserContentManager* manager);
    ActivationWatch(const ActivationWatch&) = delete;
    ActivationWatch& operator=(const ActivationWatch&) = delete;

    // The latest activation's number; 0 before the first.
    std::uint64_t latest() const { return latest_; }
    // What the page asks for now comes within an activation of the user's.
    bool under_way() const { return latest_ > settled_; }

private:
    std::uint64_t latest_ = 0;
    std::uint64_t settled_ = 0; // every activation up to this one has ended
    IsolatedScriptChannel channel_;
};

} // namespace window
