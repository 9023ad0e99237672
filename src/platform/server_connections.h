#pragma once

// What the kernel has received on this user's TCP connections to one
// server. WebKit holds a page's response back until it has the first 512
// bytes of its body (to sniff its type, whatever the headers say), so
// nothing WebKit tells the window moves while a page arrives in small
// pieces; the kernel counts every byte as it comes.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ConnectionReading {
    std::uint64_t cookie = 0; // the kernel's name for the connection, never reused while it lives
    std::uint64_t bytes_received = 0;
    std::chrono::milliseconds since_sent { 0 }; // since it last sent anything
};

// This user's connections to `host` (an address, or any address for a
// name) at `port`, in any state but listening; nothing when the kernel
// cannot be asked.
std::optional<std::vector<ConnectionReading>> read_connections_to(const std::string& host, std::uint16_t port);

// Whether something has arrived for a request made at one moment: more
// bytes on a connection that has sent something since then (the request,
// on a new connection or one kept from before). A connection that has kept
// quiet since, another page's live feed among them, says nothing of it.
class ArrivalsSince {
public:
    explicit ArrivalsSince(const std::vector<ConnectionReading>& before);

    // `now` read `since_request` after the request.
    bool arrived(const std::vector<ConnectionReading>& now, std::chrono::milliseconds since_request);

private:
    std::map<std::uint64_t, std::uint64_t> seen_; // bytes received, by cookie
};

} // namespace platform
