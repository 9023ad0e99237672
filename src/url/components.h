#pragma once

// The parts of a parsed address as the browser's URL object shows them
// (protocol, host, hostname, port, pathname, search, hash, origin).

#include "url/url.h"

#include <string>

namespace url {

std::string protocol(const Url& url);       // "http:"
std::string host_and_port(const Url& url);  // "example.com:8080"; "" without a host
std::string hostname(const Url& url);       // "" without a host
std::string port_text(const Url& url);      // "" without a port
std::string pathname(const Url& url);       // the path, without the "/." that href() may add
std::string search(const Url& url);         // "?q"; "" when the query is absent or empty
std::string hash(const Url& url);           // "#f"; "" when the fragment is absent or empty

// "scheme://host[:port]" for http, https, ws, wss and ftp (and for a blob
// address whose path is one of http or https); "null" for every other address.
std::string origin(const Url& url);

}  // namespace url
