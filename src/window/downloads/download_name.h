#pragma once

// The file name a page suggests for a download, made safe to offer in the
// save dialog.

#include <string>
#include <string_view>

namespace window {

// Keeps the last path component ('/' and '\' both separate), drops control
// characters (C0, DEL, C1) and leading dots and spaces, turns bytes that are
// not UTF-8 into '_', and cuts the result to at most 255 bytes on a
// character boundary, keeping a short extension. Never empty: "download"
// when nothing is left.
std::string clean_download_name(std::string_view suggested);

} // namespace window
