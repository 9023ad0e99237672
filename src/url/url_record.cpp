/*
 * Converts between the public form of an address, whose path is one string, and the working
 * record, whose path is a list of segments. The two directions undo each other for a path that is
 * opaque, empty or starts with '/'.
 */
#include "url/url_record.h"

namespace url::detail {

UrlRecord to_record(const Url& url) {
    UrlRecord record;
    record.scheme = url.scheme;
    record.username = url.username;
    record.password = url.password;
    record.host = url.host;
    record.port = url.port;
    record.query = url.query;
    record.fragment = url.fragment;
    record.has_opaque_path = url.opaque_path;
    // An opaque path is not split, even if it holds slashes; has_opaque_path later tells to_url()
    // which field to read.
    if (url.opaque_path) {
        record.opaque_path = url.path;
        return record;
    }
    // "/a/b" is the list [a, b]; "/" is [""]; "" is the empty list.
    if (url.path.empty()) return record;
    std::size_t start = url.path.front() == '/' ? 1 : 0;
    while (true) {
        const std::size_t slash = url.path.find('/', start);
        if (slash == std::string::npos) {
            // What follows the last slash counts even when empty, so "/a/" gives [a, ""] and keeps
            // its final slash.
            record.path.push_back(url.path.substr(start));
            break;
        }
        record.path.push_back(url.path.substr(start, slash - start));
        start = slash + 1;
    }
    return record;
}

Url to_url(const UrlRecord& record) {
    Url url;
    url.scheme = record.scheme;
    url.username = record.username;
    url.password = record.password;
    url.host = record.host;
    url.port = record.port;
    url.query = record.query;
    url.fragment = record.fragment;
    url.opaque_path = record.has_opaque_path;
    if (record.has_opaque_path) {
        url.path = record.opaque_path;
    } else {
        for (const std::string& segment : record.path) url.path += "/" + segment;
    }
    return url;
}

}  // namespace url::detail
