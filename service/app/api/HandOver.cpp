#include "HandOver.h"

namespace vy::api {

HandOver::Ticket HandOver::take(Taker taker) {
  Ticket ticket;
  {
    std::lock_guard lock(mutex_);
    ticket = ++next_;
    if (!closed_) {
      takers_.emplace_back(ticket, std::move(taker));
      return ticket;
    }
  }
  taker(std::nullopt);
  return ticket;
}

void HandOver::cancel(Ticket ticket) {
  Taker taker;
  {
    std::lock_guard lock(mutex_);
    for (auto it = takers_.begin(); it != takers_.end(); ++it) {
      if (it->first != ticket) continue;
      taker = std::move(it->second);
      takers_.erase(it);
      break;
    }
  }
  if (taker) taker(std::nullopt);
}

bool HandOver::offer(std::string content) {
  Taker taker;
  {
    std::lock_guard lock(mutex_);
    if (takers_.empty()) return false;
    taker = std::move(takers_.front().second);
    takers_.pop_front();
  }
  taker(std::move(content));
  return true;
}

bool HandOver::waiting() const {
  std::lock_guard lock(mutex_);
  return !takers_.empty();
}

void HandOver::close() {
  std::deque<std::pair<Ticket, Taker>> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiting.swap(takers_);
  }
  for (auto& entry : waiting) entry.second(std::nullopt);
}

}  // namespace vy::api
