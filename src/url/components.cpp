/*
 * Derives the browser-style views of a parsed address from its fields, adding the delimiters that
 * the fields leave out. origin() builds on host_and_port() and, for a blob address, parses the
 * path as an address of its own.
 */
#include "url/components.h"

namespace url {

std::string protocol(const Url& url) { return url.scheme + ":"; }

std::string host_and_port(const Url& url) {
    if (!url.host) return {};
    if (!url.port) return *url.host;
    return *url.host + ":" + std::to_string(*url.port);
}

std::string hostname(const Url& url) { return url.host.value_or(std::string()); }

std::string port_text(const Url& url) { return url.port ? std::to_string(*url.port) : std::string(); }

std::string pathname(const Url& url) { return url.path; }

std::string search(const Url& url) {
    // A present but empty query shows as nothing here, while href() still writes its "?".
    if (!url.query || url.query->empty()) return {};
    return "?" + *url.query;
}

std::string hash(const Url& url) {
    if (!url.fragment || url.fragment->empty()) return {};
    return "#" + *url.fragment;
}

std::string origin(const Url& url) {
    const std::string& s = url.scheme;
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        return s + "://" + host_and_port(url);
    }
    if (s == "blob") {
        // Only one level: the inner address must itself be http or https.
        const std::optional<Url> inner = parse(url.path);
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return origin(*inner);
    }
    // "file" ends here too, as does a blob address whose path does not parse.
    return "null";
}

}  // namespace url
