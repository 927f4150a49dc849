#pragma once
// The user that owns a TCP socket of this machine, as the system's socket diagnostics tell it:
// for a loopback connection, the user of the program at the other end.

#include <boost/asio/ip/tcp.hpp>
#include <optional>
#include <sys/types.h>

namespace vy::net {

// The owner of the socket whose own address is `local` and whose peer is `remote`, looked up by
// that pair (one question to the kernel, whatever the number of sockets); nothing when no such
// socket is known (another network namespace, a connection already gone, diagnostics that
// cannot be asked).
std::optional<uid_t> socketOwner(const boost::asio::ip::tcp::endpoint& local,
                                 const boost::asio::ip::tcp::endpoint& remote);

}  // namespace vy::net
