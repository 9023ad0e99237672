// What has arrived for a request, as the kernel counts it on the
// connections to the server: a real loopback connection, and the rule that
// keeps another page's feed out of it.

#include "platform/server_connections.h"
#include "platform/unique_fd.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>

using namespace std::chrono_literals;
using platform::ArrivalsSince;
using platform::ConnectionReading;

namespace {

// Adds up the bytes of one reading; an empty reading gives 0, so a poll that finds no connection
// yet compares as "nothing received" instead of failing.
std::uint64_t received_by(const std::vector<ConnectionReading>& connections)
{
    std::uint64_t total = 0;
    for (const auto& connection : connections)
        total += connection.bytes_received;
    return total;
}

} // namespace

TEST(ServerConnections, CountEveryByteTheClientReceivesWhateverThePieceSize)
{
    platform::UniqueFd server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    // The port stays 0 from the initialiser, so bind() lets the kernel pick a free one.
    // getsockname() must follow, as it writes the chosen port back into address, which connect()
    // uses below.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(server.get(), 1), 0);
    ASSERT_EQ(getsockname(server.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);

    auto before = platform::read_connections_to("127.0.0.1", port);
    ASSERT_TRUE(before) << "the kernel could not be asked";
    // The listening socket already exists at this port, yet it must not show up as a connection.
    EXPECT_TRUE(before->empty());

    platform::UniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    platform::UniqueFd served(accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(served);
    ASSERT_EQ(send(client.get(), "GET / HTTP/1.1\r\n\r\n", 18, 0), 18);
    // The baseline is the empty reading from before connect(), so the client's connection counts
    // as new. The 18 request bytes went the other way and must not add to the totals below.
    ArrivalsSince arrivals(*before);

    // The server's side is not a connection to the server: only the
    // client's counts, 16 bytes a piece.
    for (std::uint64_t sent = 16; sent <= 48; sent += 16) {
        ASSERT_EQ(send(served.get(), "0123456789abcdef", 16, 0), 16);
        std::vector<ConnectionReading> now;
        // Polls because the kernel may count the bytes a little after send() returns. A failed
        // reading becomes an empty one and is tried again. Totals are cumulative: 16, 32, then 48.
        EXPECT_TRUE(test_support::wait_until([&] {
            now = platform::read_connections_to("127.0.0.1", port).value_or(std::vector<ConnectionReading> {});
            return received_by(now) == sent;
        })) << received_by(now);
        ASSERT_EQ(now.size(), 1u);
        EXPECT_TRUE(arrivals.arrived(now, 1h));
        // The same reading passed twice must give false: the first call moves the baseline on, so
        // each round of the loop needs 16 fresh bytes.
        EXPECT_FALSE(arrivals.arrived(now, 1h)) << "nothing more came";
    }
    // Another server's port says nothing of this one.
    auto elsewhere = platform::read_connections_to("127.0.0.2", port);
    // Having no connections is a successful, empty answer, distinct from a reading that failed.
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(elsewhere->empty());
}

TEST(ArrivalsSince, OnlyConnectionsThatSentSinceTheRequestSpeakForIt)
{
    struct Case {
        const char* what;
        std::vector<ConnectionReading> before, now;
        bool arrived;
    };
    // With the 1s passed below, more bytes are not enough: 5000 to 5016 at 100ms counts, while
    // 5000 to 9000 at 9s does not, because that last arrival is older than the request.
    const Case cases[] = {
        { "a new connection's first bytes", {}, { { 7, 200, 100ms } }, true },
        { "a new connection, nothing yet", {}, { { 7, 0, 100ms } }, false },
        { "a kept connection the request went on", { { 3, 5000, 9s } }, { { 3, 5016, 100ms } }, true },
        { "a kept connection, nothing more", { { 3, 5000, 9s } }, { { 3, 5000, 100ms } }, false },
        { "another page's feed, quiet since the request", { { 3, 5000, 9s } }, { { 3, 9000, 9s } }, false },
        { "a connection gone", { { 3, 5000, 9s } }, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, since arrived() changes what later calls compare with.
        ArrivalsSince arrivals(c.before);
        EXPECT_EQ(arrivals.arrived(c.now, 1s), c.arrived);
    }
}
