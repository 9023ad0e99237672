#pragma once

// The parser's working form of an address: the path as a list of segments,
// so that "." and ".." can remove and add segments while parsing.

#include "url/url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace url::detail {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;  // segments, when the path is not opaque
    std::string opaque_path;        // the whole path, when it is
    bool has_opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

UrlRecord to_record(const Url& url);
Url to_url(const UrlRecord& record);

}  // namespace url::detail
