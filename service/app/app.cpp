/*
 * Ties the service's URL paths to the functions that answer them. The table is returned as a
 * pointer to const, so its holders share it without changing it.
 */
#include "app.h"

#include "app/vy/vy.h"
#include "app/vy3/vy3.h"
#include "app/vyp/vyp.h"

namespace vy::app {

std::shared_ptr<const net::RouteTable> Router() {
  auto routes = std::make_shared<net::RouteTable>();
  routes->add("/", Handle);
  routes->add("/api/vyr/connect", vy1::HandleWebSocket);
  routes->add("/inapi/vyr/1/actionBack", vyp::HandleBack);
  routes->add("/inapi/vyr/1/actionClose", vyp::HandleClose);
  routes->add("/inapi/vyr/1/action", vyp::HandleLocation);
  routes->add("/inapi/vyr/1/download", vyp::HandleDownload);
  routes->add("/inapi/vyr/1/downloadText", vyp::HandleDownloadText);
  routes->add("/api/vyr/2/connect", vy3::Handle);
  return routes;
}

void Handle(const std::shared_ptr<net::Exchange>& exchange) {
  // The status is ok despite the text, so a client that looks only at the status sees success.
  exchange->reply(net::Status::ok, "not found.");
}

}  // namespace vy::app
