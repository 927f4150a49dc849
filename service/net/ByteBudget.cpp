#include "ByteBudget.h"

#include <utility>

namespace vy::net {

bool ByteBudget::take(std::uint64_t bytes) {
  std::uint64_t now = held_.load();
  do {
    if (now > limit_ || bytes > limit_ - now) return false;
  } while (!held_.compare_exchange_weak(now, now + bytes));
  return true;
}

ByteBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ByteBudget::Share& ByteBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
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
