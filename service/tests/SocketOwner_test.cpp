// The owner of a loopback connection's other end, read from the system's socket tables.
#include "net/SocketOwner.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <unistd.h>

namespace vy::net {
namespace {

using tcp = boost::asio::ip::tcp;

TEST(SocketOwnerTest, BothEndsOfALoopbackConnectionAreTheirOwners) {
  boost::asio::io_context context;
  for (const auto& address :
       {boost::asio::ip::make_address("127.0.0.1"), boost::asio::ip::make_address("::1")}) {
    boost::system::error_code ec;
    tcp::acceptor acceptor(context);
    acceptor.open(tcp::endpoint(address, 0).protocol(), ec);
    if (!ec) acceptor.bind(tcp::endpoint(address, 0), ec);
    if (ec && address.is_v6()) continue;  // a system without the IPv6 loopback address
    ASSERT_FALSE(ec) << address.to_string();
    acceptor.listen();
    tcp::socket client(context), server(context);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
    const tcp::endpoint clientEnd = client.local_endpoint(), serverEnd = server.local_endpoint();
    EXPECT_EQ(socketOwner(clientEnd, serverEnd), ::geteuid()) << address.to_string();
    EXPECT_EQ(socketOwner(serverEnd, clientEnd), ::geteuid()) << address.to_string();
    // No socket joins these ends: nothing is known.
    const tcp::endpoint elsewhere(address, static_cast<unsigned short>(clientEnd.port() ^ 1));
    EXPECT_EQ(socketOwner(elsewhere, serverEnd), std::nullopt) << address.to_string();
  }
}

}  // namespace
}  // namespace vy::net
