/*
 * Turns the outcome of decoding a data address into the window's next action; only a refusal or a
 * failure carries a line for the log.
 */
#include "window/downloads/data_download_step.h"

namespace window {

std::string size_text(std::size_t bytes)
{
    constexpr std::size_t kib = 1024, mib = 1024 * 1024;
    // A larger unit is used only for whole multiples, so no size is rounded: 2048 gives "2 KiB",
    // but 1536 stays "1536 bytes".
    if (bytes >= mib && bytes % mib == 0)
        return std::to_string(bytes / mib) + " MiB";
    if (bytes >= kib && bytes % kib == 0)
        return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

DataDownloadStep decide_data_download(const url::DecodedData& decoded, const std::string& name, std::size_t limit)
{
    using Action = DataDownloadStep::Action;
    if (std::holds_alternative<std::string>(decoded))
        return { Action::ask, {}, {} };
    if (std::holds_alternative<url::DataTooLarge>(decoded))
        return { Action::too_large, "download refused " + name + ": its data address holds more than " + size_text(limit), {} };
    if (std::holds_alternative<url::DataMalformed>(decoded)) {
        std::string reason = "the data address of " + name + " does not decode";
        return { Action::failed, "download failed: " + reason, reason };
    }
    return { Action::drop, {}, {} };
}

} // namespace window
