/*
 * Unpacks an asset in one call into a buffer of its recorded size and, independently, maps a
 * path's ending to a content type.
 */
#include "platform/embedded_asset.h"

#include <brotli/decode.h>

namespace platform {

std::optional<std::string> decompress(const EmbeddedAsset& asset)
{
    std::string out(asset.size, '\0');
    std::size_t written = out.size();
    auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &written,
        reinterpret_cast<uint8_t*>(out.data()));
    // `written` now holds the bytes produced: a stream that unpacks to less than the recorded size
    // fails here, one that needs more fails in the decoder.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || written != asset.size)
        return std::nullopt;
    return out;
}

std::string_view content_type_for(std::string_view path)
{
    // The match is case-sensitive: "/a.PNG" gets the default type.
    auto ends_with = [&](std::string_view ext) { return path.ends_with(ext); };
    if (ends_with(".html"))
        return "text/html";
    if (ends_with(".js"))
        return "text/javascript";
    if (ends_with(".css"))
        return "text/css";
    if (ends_with(".svg"))
        return "image/svg+xml";
    if (ends_with(".png"))
        return "image/png";
    if (ends_with(".woff2"))
        return "font/woff2";
    if (ends_with(".json"))
        return "application/json";
    return "application/octet-stream";
}

} // namespace platform
