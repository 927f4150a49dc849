#pragma once
// Package vy: the first generation of WebSocket sessions ("/api/vyr/connect"). Its namespace
// is vy1, so that "vy::" keeps naming the outer namespace. The viewer's call-backs never reach
// these sessions.

#include <memory>

#include "app/api/Api.h"
#include "net/Exchange.h"

namespace vy::vy1 {

void HandleWebSocket(const std::shared_ptr<net::Exchange>& exchange);

// The first generation's sessions.
api::SessionRegistry& registry();

}  // namespace vy::vy1
