/*
 * Counts bytes against a limit without a lock and passes what is taken or given on to the
 * enclosing budget. A Share remembers what it took, so that release returns exactly that amount.
 */
#include "ByteBudget.h"

#include <algorithm>
#include <utility>

namespace vy::net {

bool ByteBudget::take(std::uint64_t bytes) {
  std::uint64_t now = held_.load();
  do {
    // Subtracting avoids overflow: with limit 100 and 90 held, 20 is refused because only 10
    // remain. A failed exchange reloads `now`, so the check runs again.
    if (now > limit_ || bytes > limit_ - now) return false;
  } while (!held_.compare_exchange_weak(now, now + bytes));
  if (within_ && !within_->take(bytes)) {
    held_ -= bytes;
    return false;
  }
  return true;
}

void ByteBudget::give(std::uint64_t bytes) {
  held_ -= bytes;
  if (within_) within_->give(bytes);
}

std::uint64_t ByteBudget::available() const {
  std::uint64_t now = held_.load();
  std::uint64_t here = now < limit_ ? limit_ - now : 0;
  return within_ ? std::min(here, within_->available()) : here;
}

ByteBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ByteBudget::Share& ByteBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    // Bytes held so far go back first; overwriting `budget_` would lose them.
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool ByteBudget::Share::grow(std::uint64_t bytes) {
  if (budget_ && !budget_->take(bytes)) return false;
  bytes_ += bytes;
  return true;
}

void ByteBudget::Share::release() {
  if (budget_) budget_->give(bytes_);
  bytes_ = 0;
}

}  // namespace vy::net

namespace vy::net {

std::uint64_t ByteBudget::reachable() const {
  if (!within_) return limit_;
  // Held bytes already count in the outer budget, so they are added back: limit 100, 30 available
  // outside and 50 held give 80.
  return std::min(limit_, within_->available() + held_.load());
}

}  // namespace vy::net
