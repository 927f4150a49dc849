#pragma once
// One HTTP request in flight on a connection of the service's HTTP server, and the route
// handlers that answer it.

#include <boost/asio/any_io_executor.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

#include "net/ConnectionLimit.h"

namespace vy::net {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;
using Status = boost::beast::http::status;

// The socket of a connection taken over by a protocol upgrade. Its executor is the
// connection's strand.
using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using AnyStream = std::variant<PlainStream, TlsStream>;

// A handler answers the exchange exactly once, with reply() or takeOver(), from any thread and
// at any later time. An exchange dropped unanswered is answered with status 200 and no body.
// Handlers run on the connection's strand: one that has to wait (for another process, for a
// page) does so off the strand and replies when done.
class Exchange {
 public:
  virtual ~Exchange() = default;

  virtual const Request& request() const = 0;
  // The request path with its percent escapes resolved, and the raw query after "?".
  virtual const std::string& path() const = 0;
  virtual const std::string& query() const = 0;
  // The connection's strand, for the timers of a handler that waits.
  virtual boost::asio::any_io_executor executor() const = 0;

  // Sends the response; its version and keep-alive follow the request.
  virtual void reply(Response response) = 0;
  void reply(Status status, std::string body);

  // The user that owns the client's end of the connection, as the system's socket tables showed
  // it when the connection was accepted (a client on this machine, in this network namespace);
  // nothing when they did not.
  virtual std::optional<uid_t> clientUser() const = 0;

  // Calls `gone`, once and on the strand, when the client closes its connection (or it breaks)
  // before the exchange is answered: a handler that waits stops waiting for nobody. Only a
  // plain connection is watched, and only until the client sends anything more.
  virtual void whenClientGone(std::function<void()> gone) = 0;

  // Ends the HTTP session and hands its socket, the request and the bytes already read past the
  // request (the client may send its first frame with the upgrade) to `take`, on the strand,
  // with the connection's slot among the server's open connections, to keep with the socket.
  using Take = std::function<void(AnyStream stream, Request request, std::string readAhead,
                                  ConnectionSlot slot)>;
  virtual void takeOver(Take take) = 0;
};

using Handler = std::function<void(const std::shared_ptr<Exchange>&)>;

}  // namespace vy::net

namespace vy::net {

// The first value of `key` in a query decoded as a form ("+" is a blank, percent escapes are
// resolved); pairs that do not decode are skipped; empty when the key is missing.
std::string formValue(std::string_view query, std::string_view key);

}  // namespace vy::net
