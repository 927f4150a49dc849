#include "HandOver.h"

namespace vy::api {

HandOver::Ticket HandOver::take(std::string type, Ask ask, Taker taker) {
  std::unique_lock lock(mutex_);
  const Ticket ticket = ++next_;
  if (closed_) {
    lock.unlock();
    taker(std::nullopt);
    return ticket;
  }
  requests_.push_back({ticket, std::move(type), std::move(ask), std::move(taker)});
  askNext(lock);
  return ticket;
}

void HandOver::askNext(std::unique_lock<std::mutex>& lock) {
  if (asking_) return;
  asking_ = true;
  while (!asked_ && !requests_.empty()) {
    asked_ = true;
    const Ticket ticket = requests_.front().ticket;
    Ask ask = std::move(requests_.front().ask);
    lock.unlock();
    const bool sent = ask(ticket);
    lock.lock();
    if (sent || requests_.empty() || requests_.front().ticket != ticket) continue;
    // Not sent: its wait ends, and the next one's turn comes.
    Taker taker = std::move(requests_.front().taker);
    requests_.pop_front();
    asked_ = false;
    lock.unlock();
    taker(std::nullopt);
    lock.lock();
  }
  asking_ = false;
}

void HandOver::cancel(Ticket ticket) {
  std::unique_lock lock(mutex_);
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    if (it->ticket != ticket) continue;
    if (it == requests_.begin()) asked_ = false;
    Taker taker = std::move(it->taker);
    requests_.erase(it);
    lock.unlock();
    taker(std::nullopt);
    lock.lock();
    askNext(lock);
    return;
  }
}

bool HandOver::offer(std::string_view type, std::string content) {
  std::unique_lock lock(mutex_);
  if (!asked_ || requests_.empty() || requests_.front().type != type) return false;
  Taker taker = std::move(requests_.front().taker);
  requests_.pop_front();
  asked_ = false;
  lock.unlock();
  taker(std::move(content));
  lock.lock();
  askNext(lock);
  return true;
}

bool HandOver::waiting(std::string_view type) const {
  std::lock_guard lock(mutex_);
  return asked_ && !requests_.empty() && requests_.front().type == type;
}

void HandOver::close() {
  std::deque<Request> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    asked_ = false;
    waiting.swap(requests_);
  }
  for (auto& request : waiting) request.taker(std::nullopt);
}

}  // namespace vy::api
