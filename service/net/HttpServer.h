#pragma once
// The service's HTTP server: listens on the loopback addresses only, serves every connection as
// its own session (a shared object whose I/O runs on one strand) and hands each request to one
// handler. Sockets are close-on-exec, so programs the service starts never hold its port.
// With TLS settings it serves HTTPS: each connection's handshake comes first, then the same
// requests and handlers as on a plain connection.
// There are no time-outs: a connection may stay idle for as long as its client keeps it.
// A request whose header passes 60 KiB gets 431, one the parser refuses 400, as does one whose
// Transfer-Encoding is anything but a final "chunked" (501 for a coding before it); each of
// these ends its connection. No exception from reading, parsing or a handler ends the server
// or another connection.

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <system_error>

#include "net/Exchange.h"

namespace vy::net {

class HttpServer {
 public:
  explicit HttpServer(Handler handler, std::shared_ptr<boost::asio::ssl::context> tls = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1 and, where the system has it, on ::1. Port 0 takes a free port.
  // Fails when the IPv4 loopback address cannot be had (in practice: the port is taken).
  std::error_code listen(unsigned short port);
  // The port listened on.
  unsigned short port() const;

  // Serves on `threads` threads, the caller's among them, until stop().
  void run(unsigned threads);
  // Callable from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vy::net
