#pragma once

#include "platform/embedded_asset.h"

#include <span>

namespace kestrum_desktop {

// Generated at build time from splash/ and icons/32x32.png.
std::span<const platform::EmbeddedAsset> splash_assets();
std::span<const platform::EmbeddedAsset> window_icon();

} // namespace kestrum_desktop
