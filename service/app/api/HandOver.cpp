#include "HandOver.h"

namespace vy::api {

void HandOver::take(Taker taker) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      takers_.push_back(std::move(taker));
      return;
    }
  }
  taker(std::nullopt);
}

bool HandOver::offer(std::string content) {
  Taker taker;
  {
    std::lock_guard lock(mutex_);
    if (takers_.empty()) return false;
    taker = std::move(takers_.front());
    takers_.pop_front();
  }
  taker(std::move(content));
  return true;
}

void HandOver::close() {
  std::deque<Taker> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiting.swap(takers_);
  }
  for (auto& taker : waiting) taker(std::nullopt);
}

}  // namespace vy::api
