#include "platform/server_connections.h"

#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>

namespace platform {

namespace {

    enum : unsigned { tcp_listen = 10, tcp_states = 12 };

    struct Wanted {
        std::uint16_t port; // network order
        int family = 0;     // 0: any address
        std::array<std::uint32_t, 4> address {};
    };

    Wanted wanted(const std::string& host, std::uint16_t port)
    {
        Wanted w { htons(port) };
        std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
        if (inet_pton(AF_INET, bare.c_str(), w.address.data()) == 1)
            w.family = AF_INET;
        else if (inet_pton(AF_INET6, bare.c_str(), w.address.data()) == 1)
            w.family = AF_INET6;
        return w;
    }

    bool matches(const Wanted& w, const inet_diag_msg& found)
    {
        if (found.id.idiag_dport != w.port || found.idiag_uid != geteuid())
            return false;
        if (w.family == 0)
            return true;
        const auto* dst = found.id.idiag_dst;
        if (w.family == found.idiag_family)
            return w.family == AF_INET ? dst[0] == w.address[0] : std::memcmp(dst, w.address.data(), 16) == 0;
        // An IPv4 server reached through an IPv6 socket.
        return w.family == AF_INET && found.idiag_family == AF_INET6 && dst[0] == 0 && dst[1] == 0
            && dst[2] == htonl(0xffff) && dst[3] == w.address[0];
    }

    std::optional<ConnectionReading> reading_of(const nlmsghdr* message)
    {
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
        int left = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(*found)));
        for (auto* attr = reinterpret_cast<const rtattr*>(found + 1); RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
            if (attr->rta_type != INET_DIAG_INFO)
                continue;
            tcp_info info {};
            std::memcpy(&info, RTA_DATA(attr), std::min<std::size_t>(RTA_PAYLOAD(attr), sizeof(info)));
            // Older kernels stop before the count.
            if (RTA_PAYLOAD(attr) < offsetof(tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received))
                return std::nullopt;
            return ConnectionReading { found->id.idiag_cookie[0] | (std::uint64_t(found->id.idiag_cookie[1]) << 32),
                info.tcpi_bytes_received, std::chrono::milliseconds(info.tcpi_last_data_sent) };
        }
        return std::nullopt;
    }

    bool read_family(int netlink, int family, const Wanted& w, std::vector<ConnectionReading>& readings)
    {
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } ask {};
        ask.header.nlmsg_len = sizeof(ask);
        ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        ask.request.sdiag_family = static_cast<std::uint8_t>(family);
        ask.request.sdiag_protocol = IPPROTO_TCP;
        ask.request.idiag_states = ((1u << tcp_states) - 1) & ~(1u << tcp_listen) & ~1u;
        ask.request.idiag_ext = 1 << (INET_DIAG_INFO - 1);
        if (send(netlink, &ask, sizeof(ask), 0) != static_cast<ssize_t>(sizeof(ask)))
            return false;

        alignas(nlmsghdr) std::array<char, 32768> buffer;
        for (;;) {
            ssize_t got = recv(netlink, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                return false;
            int left = static_cast<int>(got);
            for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
                 message = NLMSG_NEXT(message, left)) {
                if (message->nlmsg_type == NLMSG_DONE)
                    return true;
                if (message->nlmsg_type == NLMSG_ERROR)
                    return false;
                if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY
                    || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    continue;
                if (!matches(w, *static_cast<const inet_diag_msg*>(NLMSG_DATA(message))))
                    continue;
                if (auto reading = reading_of(message))
                    readings.push_back(*reading);
            }
        }
    }

} // namespace

std::optional<std::vector<ConnectionReading>> read_connections_to(const std::string& host, std::uint16_t port)
{
    UniqueFd netlink(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink)
        return std::nullopt;
    Wanted w = wanted(host, port);
    std::vector<ConnectionReading> readings;
    for (int family : { AF_INET, AF_INET6 })
        if (!read_family(netlink.get(), family, w, readings))
            return std::nullopt;
    return readings;
}

ArrivalsSince::ArrivalsSince(const std::vector<ConnectionReading>& before)
{
    for (const auto& connection : before)
        seen_[connection.cookie] = connection.bytes_received;
}

bool ArrivalsSince::arrived(const std::vector<ConnectionReading>& now, std::chrono::milliseconds since_request)
{
    bool arrived = false;
    std::map<std::uint64_t, std::uint64_t> seen;
    for (const auto& connection : now) {
        seen[connection.cookie] = connection.bytes_received;
        if (connection.since_sent > since_request)
            continue;
        auto before = seen_.find(connection.cookie);
        arrived |= connection.bytes_received > (before == seen_.end() ? 0 : before->second);
    }
    seen_ = std::move(seen);
    return arrived;
}

} // namespace platform
