#pragma once

#include "platform/embedded_asset.h"

#include <span>

namespace kestrum_desktop {

// The splash page's files (splash/), packed at build time.
std::span<const platform::EmbeddedAsset> splash_assets();

} // namespace kestrum_desktop
