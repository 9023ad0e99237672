/*
 * Refuses every download unless the committed page is the workbench's; then the kind of the
 * download's own address decides.
 */
#include "guard/download_policy.h"

#include "guard/window_addresses.h"

namespace kestrum_desktop {

bool allow_download(const url::Url& download, const std::optional<url::Url>& page)
{
    if (!page || !is_workbench_page(*page))
        return false;
    // The empty asset scheme means no address counts as a program page here.
    switch (address_kind(download, {})) {
    case AddressKind::inline_data:
        return true;
    case AddressKind::blob:
        return is_workbench_blob(download);
    case AddressKind::workbench_page:
        return true;
    default:
        return false;
    }
}

} // namespace kestrum_desktop
