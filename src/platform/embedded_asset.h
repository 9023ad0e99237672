#pragma once

// Files compiled into the program, stored Brotli-compressed.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct EmbeddedAsset {
    std::string_view path;                      // from the asset root, e.g. "/index.html"
    std::span<const unsigned char> compressed;  // Brotli stream
    std::size_t size;                           // decompressed size
};

// The decompressed bytes, or nothing when the stream is damaged.
std::optional<std::string> decompress(const EmbeddedAsset& asset);

// The content type for a path's extension ("text/html; charset=utf-8", ...).
std::string_view content_type_for(std::string_view path);

} // namespace platform
