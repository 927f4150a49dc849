/*
 * Counts open connections in a block that each slot's deleter shares, so a slot may outlive the
 * limit.
 */
#include "ConnectionLimit.h"

namespace vy::net {

ConnectionLimit::ConnectionLimit(std::size_t max) : max_(max), count_(std::make_shared<Count>()) {}

ConnectionSlot ConnectionLimit::enter() {
  std::size_t now = count_->open.load();
  // A failed exchange reloads `now`, so the limit is checked again before the next attempt.
  do {
    if (now >= max_) return nullptr;
  } while (!count_->open.compare_exchange_weak(now, now + 1));
  count_->refusing = false;
  return ConnectionSlot(count_.get(), [count = count_](const void*) { --count->open; });
}

bool ConnectionLimit::firstRefusal() { return !count_->refusing.exchange(true); }

std::size_t ConnectionLimit::open() const { return count_->open.load(); }

}  // namespace vy::net
