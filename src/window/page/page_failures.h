#pragma once

// WebKit's word for a page that died or a load that failed, as the
// program hears it.

#include "window/window_events.h"

#include <webkit2/webkit2.h>

namespace window {

PageProcessEnd page_process_end(WebKitWebProcessTerminationReason reason);

// False for loads that stop without failing: cancelled by a newer load or
// by the page, refused by the guard, or handed to a media player.
bool is_load_failure(const GError* error);

} // namespace window
