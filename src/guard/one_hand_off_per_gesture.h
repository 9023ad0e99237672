#pragma once

// The desktop opens at most one address per press of the user: a click whose
// handler asks for a thousand windows (or navigates a thousand times) hands
// the desktop the first address only, and the rest are refused like what a
// page does on its own.

#include "guard/navigation_policy.h"
#include "platform/navigation_source.h"

#include <optional>

namespace kestrum_desktop {

class OneHandOffPerGesture {
public:
    // `source` as the guard should judge it: no longer the user's once its
    // gesture has already handed something to the desktop.
    platform::NavigationSource judged(platform::NavigationSource source) const;
    // The guard decided on `source`: a hand-off spends its gesture.
    void decided(const platform::NavigationSource& source, NavigationDecision decision);

private:
    std::optional<std::uint64_t> spent_;
};

} // namespace kestrum_desktop
