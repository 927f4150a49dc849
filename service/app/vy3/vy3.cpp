/*
 * Serves sessions through the shared code and looks them up by id in the registry handed to it.
 */
#include "vy3.h"

namespace vy::vy3 {
namespace {

const api::Generation& generation() {
  // The first call also constructs the registry, whose address goes in here.
  static const api::Generation g{"vy3", 1040, &registry(), true};
  return g;
}

}  // namespace

api::SessionRegistry& registry() {
  static api::SessionRegistry sessions;
  return sessions;
}

void Handle(const std::shared_ptr<net::Exchange>& exchange) {
  api::serveSession(exchange, generation());
}

std::shared_ptr<Api> GetSessionApi(std::string_view sessionId) {
  return registry().find(sessionId);
}

}  // namespace vy::vy3
