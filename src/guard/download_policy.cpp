/*
 * Decides whether a download may go ahead, from the page that offers it, the address fetched and
 * the click behind it. decide_download_link asks allow_download first and looks at the gesture
 * only afterwards. The variant overload of allow_download unwraps a link to its plain address
 * where it has one, so both end in the same rules.
 */
#include "guard/download_policy.h"

#include "guard/refusal_line.h"
#include "guard/window_addresses.h"

namespace kestrum_desktop {

bool allow_download(const url::Url& download, const std::optional<url::Url>& page)
{
    if (!page || !is_workbench_page(*page))
        return false;
    switch (address_kind(download, {})) {
    case AddressKind::inline_data:
        return true;
    // Being a blob is not enough: one that another origin made is refused even when a workbench
    // page offers it.
    case AddressKind::blob:
        return is_workbench_blob(download);
    case AddressKind::workbench_page:
        return true;
    default:
        return false;
    }
}

bool allow_download(const kestrum_desktop::DownloadLinkAddress& download, const std::optional<url::Url>& page)
{
    if (const auto* address = std::get_if<url::Url>(&download))
        return allow_download(*address, page);
    if (const auto* made = std::get_if<kestrum_desktop::DataLinkBlob>(&download))
        return allow_download(made->blob, page);
    // A data address.
    return page && is_workbench_page(*page);
}

DownloadLinkVerdict decide_download_link(
    const kestrum_desktop::DownloadLinkAddress& link, const std::optional<url::Url>& page, kestrum_desktop::NavigationSource source)
{
    auto named = [&] {
        if (const auto* address = std::get_if<url::Url>(&link))
            return short_address_for_log(*address);
        if (const auto* made = std::get_if<kestrum_desktop::DataLinkBlob>(&link))
            return data_address_summary(made->media_type, made->size);
        // The other two alternatives have returned by now, so std::get finds the one left.
        return data_address_summary(std::get<url::DataAddress>(link));
    };
    // Tested before the gesture, so a forbidden address gets this line even when clicked; without
    // a key it is written at each attempt.
    if (!allow_download(link, page))
        return { false, "download refused " + named(), {} };
    if (!source.user_gesture) {
        // A page can click again and again: once per address and page.
        std::string line = "download refused " + named() + ": no click of the user's left for it";
        return { false, line, line };
    }
    return { true, {}, {} };
}

} // namespace kestrum_desktop
