#pragma once
// The HTTPS side of the service: at start the certificate archive is refreshed and read, and
// the same route table as on the plain port is served over TLS. Without a usable certificate
// there is no HTTPS; the plain server serves alone.

#include <memory>
#include <string>

#include "net/HttpServer.h"

namespace vy::https {

// The host name under which pages reach the service over HTTPS.
inline constexpr const char* pageHost = "localhost";

// The server for the certificate and key of the stored archive, or none.
std::unique_ptr<net::HttpServer> httpsServer(net::Handler handler);

// The HTTPS task: refresh, build, listen on `port` and serve until the server stops, within
// `limits` (whose connection bound the plain server shares). Runs on the caller's thread; logs
// its start, its skip and its end.
void serveHttps(net::Handler handler, unsigned short port, net::ServerLimits limits);

}  // namespace vy::https
