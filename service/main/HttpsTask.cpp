/*
 * Runs the HTTPS server on the calling thread, from certificate to shutdown. serveHttps refreshes
 * the stored certificate, lets httpsServer read it and build the server, then sets the limits,
 * listens and runs. A missing server or a refused port is logged and ends the task without an
 * exception.
 */
#include "HttpsTask.h"

#include <cstdio>

#include "app/certfile/certfile.h"
#include "app/common/Logger.h"
#include "net/ServerTls.h"

namespace vy::https {
namespace {

constexpr unsigned serverThreads = 2;

}  // namespace

std::unique_ptr<net::HttpServer> httpsServer(net::Handler handler) {
  std::string certificate, key;
  // A true result means failure here, as with the error codes used elsewhere; certificate and key
  // are filled in by the call.
  if (certfile::Open(certificate, key)) return nullptr;
  std::string reason;
  auto tls = net::makeServerTls(certificate, key, reason);
  if (!tls) {
    common::logger().warn(10220101, "https certificate: ", reason);
    return nullptr;
  }
  return std::make_unique<net::HttpServer>(std::move(handler), std::move(tls));
}

void serveHttps(net::Handler handler, unsigned short port, net::ServerLimits limits) {
  auto& log = common::logger();
  // An exception that left a thread's function would end the whole process, the plain server
  // included.
  try {
    log.info("starting https service --");
    // A failed refresh only warns, since a certificate stored earlier may still serve.
    if (certfile::UpdateCert()) log.warn("failed to update license");
    auto server = httpsServer(std::move(handler));
    if (!server) {
      log.warn("skip https service ...");
      return;
    }
    log.info("https://" + std::string(pageHost) + ":" + std::to_string(port));
    server->setLimits(std::move(limits));
    if (std::error_code error = server->listen(port)) {
      const std::string message = "skip https service ... Failed to start. Already running? " +
                                  server->refusedAddress() + ": " + error.message();
      common::traceLine("10220102" + message, true);
      log.warn(10220102, message);
    } else {
      if (!server->ipv4OnlyReason().empty())
        log.warn(10220104, "serving https on 127.0.0.1:", port,
                 " alone: no IPv6 loopback address: ", server->ipv4OnlyReason());
      server->run(serverThreads);
    }
    log.info("stop https service -- ok");
  } catch (const std::exception& e) {
    // The task ends; the plain server goes on.
    log.error(10220103, "https service failed: ", e.what());
  }
}

}  // namespace vy::https
