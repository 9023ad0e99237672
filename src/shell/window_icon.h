#pragma once

#include "platform/embedded_asset.h"

#include <span>

namespace kestrum_desktop {

// icons/32x32.png, packed at build time: the icon of every window.
std::span<const platform::EmbeddedAsset> window_icon();

} // namespace kestrum_desktop
