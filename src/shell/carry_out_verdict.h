#pragma once

// The one place where what the guard decided for the main window happens:
// its line reaches the log and its address the desktop's handler.

#include "guard/download_policy.h"
#include "guard/navigation_policy.h"
#include "shell/window_notices.h"

namespace kestrum_desktop {

// Writes the verdict's line (once per page when it has a key) and, for a
// hand-off, starts the desktop's handler with its address.
void carry_out(const GuardVerdict& verdict, WindowNotices& notices);
// Writes a download link's line (once per page when it has a key); the
// window starts the download itself.
void carry_out(const DownloadLinkVerdict& verdict, WindowNotices& notices);

} // namespace kestrum_desktop
