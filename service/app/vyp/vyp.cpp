#include "vyp.h"

#include "app/common/Logger.h"
#include "app/vy3/vy3.h"

namespace vy::vyp {
namespace {

// Only the viewer may call: a request without a session ID, or one that a browser sent (it
// carries an "Origin"), is refused with an empty body.
bool admitted(const net::Exchange& exchange, int siteCode) {
  const auto& request = exchange.request();
  if (parseSessionId(exchange).empty() || !request[boost::beast::http::field::origin].empty()) {
    common::logger().warn(siteCode);
    return false;
  }
  return true;
}

// The steps every action shares until the session's actions are served: gate, trace, lookup.
void serve(const std::shared_ptr<net::Exchange>& exchange, int gateCode, int traceCode,
           int sessionCode) {
  if (!admitted(*exchange, gateCode)) return exchange->reply(net::Status::ok, "");
  common::logger().debug(traceCode);
  if (!vy3::GetSessionApi(parseSessionId(*exchange)))
    common::logger().warn("error no session", sessionCode);
  exchange->reply(net::Status::ok, "");
}

}  // namespace

std::string parseSessionId(const net::Exchange& exchange) {
  return net::formValue(exchange.query(), "s");
}

void HandleBack(const std::shared_ptr<net::Exchange>& exchange) {
  serve(exchange, 10610101, 10610102, 10610103);
}

void HandleClose(const std::shared_ptr<net::Exchange>& exchange) {
  serve(exchange, 10610201, 10610202, 10610203);
}

void HandleLocation(const std::shared_ptr<net::Exchange>& exchange) {
  serve(exchange, 10610301, 10610302, 10610303);
}

void HandleDownload(const std::shared_ptr<net::Exchange>& exchange) {
  serve(exchange, 10610401, 10610402, 10610403);
}

void HandleDownloadText(const std::shared_ptr<net::Exchange>& exchange) {
  serve(exchange, 10610501, 10610502, 10610503);
}

}  // namespace vy::vyp
