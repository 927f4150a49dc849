#include "vy3.h"

#include "app/common/Logger.h"

namespace vy::vy3 {

// Sessions are not served yet: every request is refused as the WebSocket layer refuses a
// request it cannot upgrade, and no session is ever filed.
void Handle(const std::shared_ptr<net::Exchange>& exchange) {
  common::logger().warn(10410101, "websocket session refused: not available");
  exchange->reply(net::Status::bad_request, "Bad Request");
}

std::shared_ptr<Api> GetSessionApi(std::string_view) { return nullptr; }

}  // namespace vy::vy3
