#pragma once
// The service's HTTP server: listens on the loopback addresses only, serves every connection as
// its own session (a shared object whose I/O runs on one strand) and hands each request to one
// handler. Sockets are close-on-exec, so programs the service starts never hold its port.
// With TLS settings it serves HTTPS: each connection's handshake comes first, then the same
// requests and handlers as on a plain connection.
// A connection must finish its TLS handshake and its first request within a time limit (30 s
// unless set); after that there are no time-outs: a connection may stay idle for as long as
// its client keeps it. Beyond a number of open connections (when set), new ones are closed at
// once.
// A request whose header passes 60 KiB gets 431, one the parser refuses 400, as does one whose
// Transfer-Encoding is anything but a final "chunked" (501 for a coding before it), and one
// that does not fit the connection's read buffer (a chunk-size line, chunk extension or trailer
// that never ends); each of these ends its connection. No exception from reading, parsing or a
// handler ends the server or another connection.

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "net/ConnectionLimit.h"
#include "net/Exchange.h"

namespace vy::net {

struct ServerLimits {
  // Shared by the servers that it bounds together; none: no bound.
  std::shared_ptr<ConnectionLimit> connections;
  std::chrono::seconds firstRequestWait{30};
};

class HttpServer {
 public:
  explicit HttpServer(Handler handler, std::shared_ptr<boost::asio::ssl::context> tls = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1 and on ::1. Port 0 takes a port free on both. Fails when either
  // address cannot be had (in practice: the port is taken there, and another program would get
  // the traffic of pages that reach "localhost" by that address); only a system without IPv6
  // or without its loopback address is served on 127.0.0.1 alone.
  std::error_code listen(unsigned short port);
  // After a listen() that failed: the address and port that could not be had ("127.0.0.1:2070",
  // "[::1]:2070").
  const std::string& refusedAddress() const;
  // After a listen() that serves on 127.0.0.1 alone: the IPv6 loopback address and port and why
  // it could not be had; empty when both are served.
  const std::string& ipv4OnlyReason() const;
  // The port listened on.
  unsigned short port() const;

  // Before run().
  void setLimits(ServerLimits limits);

  // Starts `threads` - 1 serving threads beside the caller's. When the system refuses one, those
  // already started end and the refusal is returned: the server does not serve.
  std::error_code start(unsigned threads);
  // Serves on the caller's thread and the started ones until stop().
  void run();
  // start() and run(); a refused thread is thrown as std::system_error.
  void run(unsigned threads);
  // Callable from any thread.
  void stop();
  // Before run(): calls `handler` on a serving thread when the process gets one of the signals
  // (once; the signal's default action is the handler's to take).
  void onSignals(std::initializer_list<int> signals, std::function<void(int)> handler);

  // How the serving threads are started (tests make it fail).
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;
  void setThreadStarter(ThreadStarter starter);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vy::net
