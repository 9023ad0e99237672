#include "guard/download_policy.h"

namespace kestrum_desktop {

namespace {

bool on_workbench_host(const url::Url& address)
{
    return (address.scheme == "http" || address.scheme == "https") && address.host == "127.0.0.1";
}

// A blob address carries the origin that made it: "blob:http://127.0.0.1:8765/<id>".
bool blob_of_workbench(const url::Url& address)
{
    auto origin = url::parse(address.path);
    return origin && on_workbench_host(*origin);
}

} // namespace

bool allow_download(const url::Url& download, const std::optional<url::Url>& page)
{
    if (!page || !on_workbench_host(*page))
        return false;
    if (download.scheme == "data")
        return true;
    if (download.scheme == "blob")
        return blob_of_workbench(download);
    return on_workbench_host(download);
}

} // namespace kestrum_desktop
