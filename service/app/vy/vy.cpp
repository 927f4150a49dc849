#include "vy.h"

#include "app/common/Logger.h"

namespace vy::vy1 {

// Sessions are not served yet: every request is refused as the WebSocket layer refuses a
// request it cannot upgrade.
void HandleWebSocket(const std::shared_ptr<net::Exchange>& exchange) {
  common::logger().warn(10310101, "websocket session refused: not available");
  exchange->reply(net::Status::bad_request, "Bad Request");
}

}  // namespace vy::vy1
