#include "guard/one_hand_off_per_gesture.h"

namespace kestrum_desktop {

platform::NavigationSource OneHandOffPerGesture::judged(platform::NavigationSource source) const
{
    if (source.user_gesture && spent_ == source.gesture)
        source.user_gesture = false;
    return source;
}

void OneHandOffPerGesture::decided(const platform::NavigationSource& source, NavigationDecision decision)
{
    if (decision == NavigationDecision::HandedToDesktop)
        spent_ = source.gesture;
}

} // namespace kestrum_desktop
