#pragma once
// The route table of the service, shared by the HTTP and HTTPS servers.

#include <memory>

#include "net/RouteTable.h"

namespace vy::app {

// Builds the route table once, at start-up.
std::shared_ptr<const net::RouteTable> Router();

// The root page: "not found." with status 200.
void Handle(const std::shared_ptr<net::Exchange>& exchange);

}  // namespace vy::app
