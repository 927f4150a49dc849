#pragma once
// Package vy: the first generation of WebSocket sessions ("/api/vyr/connect"). Its namespace
// is vy1, so that "vy::" keeps naming the outer namespace.

#include <memory>

#include "net/Exchange.h"

namespace vy::vy1 {

void HandleWebSocket(const std::shared_ptr<net::Exchange>& exchange);

}  // namespace vy::vy1
