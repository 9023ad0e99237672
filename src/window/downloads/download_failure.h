#pragma once

// Why a download failed, in words: WebKit's message where it gives one.
// Some of its errors come without any (a blob the page revoked fails with
// an empty message); those are named from their domain and code, so a
// failure never goes unexplained.

#include <string>
#include <string_view>

namespace window {

// `message`, `domain` and `code` of the GError WebKit failed the download
// with. Never empty.
std::string download_failure_reason(std::string_view message, std::string_view domain, int code);

} // namespace window
