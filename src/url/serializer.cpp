// The URL serialiser: the one text form of a parsed address.

#include "url/url.h"

namespace url {

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!opaque_path && path.starts_with("//")) {
        // Without "/." the first (empty) segment would read back as a host.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

}  // namespace url
