#pragma once
// Package vy3: the second generation of WebSocket sessions ("/api/vyr/2/connect"), the one the
// viewer's call-backs reach.

#include <memory>
#include <string_view>

#include "app/api/Api.h"
#include "net/Exchange.h"

namespace vy::vy3 {

using Api = api::Api;

void Handle(const std::shared_ptr<net::Exchange>& exchange);

// The session filed under the ID, or none.
std::shared_ptr<Api> GetSessionApi(std::string_view sessionId);

// The second generation's sessions.
api::SessionRegistry& registry();

}  // namespace vy::vy3
