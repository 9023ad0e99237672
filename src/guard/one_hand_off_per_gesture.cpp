/*
 * Keeps a ledger of used activations: judged() takes the gesture away from a source whose number
 * is in it, decided() and spend() enter numbers, so a source has to be judged before its own
 * activation is spent.
 */
#include "guard/one_hand_off_per_gesture.h"

namespace kestrum_desktop {

bool OneHandOffPerGesture::spent(std::uint64_t gesture) const
{
    return gesture < forgotten_below_ || spent_.contains(gesture);
}

kestrum_desktop::NavigationSource OneHandOffPerGesture::judged(kestrum_desktop::NavigationSource source) const
{
    // Number 0 is no activation at all.
    if (source.user_gesture && (source.gesture == 0 || spent(source.gesture)))
        source.user_gesture = false;
    return source;
}

void OneHandOffPerGesture::decided(const kestrum_desktop::NavigationSource& source, NavigationDecision decision)
{
    if (decision == NavigationDecision::HandedToDesktop)
        spend(source);
}

void OneHandOffPerGesture::spend(const kestrum_desktop::NavigationSource& source)
{
    spent_.insert(source.gesture);
    // Bounded: the oldest is forgotten, and with it everything older.
    while (spent_.size() > remembered) {
        // With 1 to 65 entered, 1 is dropped and the mark becomes 2, so 1 still counts as spent.
        forgotten_below_ = *spent_.begin() + 1;
        spent_.erase(spent_.begin());
    }
}

} // namespace kestrum_desktop
