#pragma once

// The desktop opens at most one address per activation of the user: a click
// whose handler asks for a thousand windows (or navigates a thousand times)
// hands the desktop the first address only, and the rest are refused like
// what a page does on its own. A spent activation stays spent, whatever is
// spent after it: pop-ups opened by two clicks and addressed in turns hand
// off one address per click. The window keeps a second ledger of its own for
// download links: one download per activation.

#include "guard/navigation_policy.h"
#include "guard/navigation_source.h"

#include <cstdint>
#include <set>

namespace kestrum_desktop {

class OneHandOffPerGesture {
public:
    // How many spent activations are remembered one by one; older ones
    // count as spent all together.
    static constexpr std::size_t remembered = 64;

    // `source` as the guard should judge it: no longer the user's once its
    // activation has already handed something to the desktop.
    kestrum_desktop::NavigationSource judged(kestrum_desktop::NavigationSource source) const;
    // The guard decided on `source`: a hand-off spends its activation.
    void decided(const kestrum_desktop::NavigationSource& source, NavigationDecision decision);
    // `source`'s activation has been spent (on a download).
    void spend(const kestrum_desktop::NavigationSource& source);

private:
    bool spent(std::uint64_t gesture) const;

    std::set<std::uint64_t> spent_;
    // Every activation below this number counts as spent.
    std::uint64_t forgotten_below_ = 0;
};

} // namespace kestrum_desktop
