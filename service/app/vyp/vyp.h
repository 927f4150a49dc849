#pragma once
// Package vyp: the in-process action routes that the viewer calls ("/inapi/vyr/1/...").
// Every reply has status 200, also when the request is refused.

#include <memory>
#include <string>

#include "net/Exchange.h"

namespace vy::vyp {

void HandleBack(const std::shared_ptr<net::Exchange>& exchange);
void HandleClose(const std::shared_ptr<net::Exchange>& exchange);
void HandleLocation(const std::shared_ptr<net::Exchange>& exchange);
void HandleDownload(const std::shared_ptr<net::Exchange>& exchange);
void HandleDownloadText(const std::shared_ptr<net::Exchange>& exchange);

// The value of "s".
std::string parseSessionId(const net::Exchange& exchange);

}  // namespace vy::vyp
