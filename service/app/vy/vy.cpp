/*
 * Hands each exchange to the shared session code with one lazily built descriptor that carries the
 * address of this generation's registry.
 */
#include "vy.h"

namespace vy::vy1 {
namespace {

const api::Generation& generation() {
  static const api::Generation g{"vy", 1030, &registry(), false};
  return g;
}

}  // namespace

api::SessionRegistry& registry() {
  static api::SessionRegistry sessions;
  return sessions;
}

void HandleWebSocket(const std::shared_ptr<net::Exchange>& exchange) {
  api::serveSession(exchange, generation());
}

}  // namespace vy::vy1
