/*
 * Matches a page's answers to the requests waiting for them. take() lines a request up and
 * askNext() sends the front one; an answer passes through claim(), which takes it off the page's
 * debts and yields a ticket, then offer(), which delivers the content and sends the next. Two
 * records run side by side under `mutex_`: `requests_` holds the waits, `owed_` the answers
 * outstanding, so a cancelled request leaves the first and stays in the second. Callbacks run
 * unlocked, so state has to be looked at afresh after each.
 */
#include "HandOver.h"

#include <algorithm>
#include <charconv>

namespace vy::api {

HandOver::Ticket HandOver::take(std::string type, Ask ask, Taker taker, std::string caller) {
  std::unique_lock lock(mutex_);
  const Ticket ticket = ++next_;
  if (closed_) {
    lock.unlock();
    taker(std::nullopt);
    return ticket;
  }
  requests_.push_back(
      {ticket, std::move(type), std::move(ask), std::move(taker), std::move(caller)});
  askNext(lock);
  return ticket;
}

void HandOver::askNext(std::unique_lock<std::mutex>& lock) {
  // Another call, perhaps one made from inside `ask`, is already in the loop below; it tests the
  // line again after locking and sends what was added.
  if (asking_) return;
  asking_ = true;
  while (!asked_ && !requests_.empty()) {
    asked_ = true;
    const Ticket ticket = requests_.front().ticket;
    Ask ask = std::move(requests_.front().ask);
    // Counted as sent before it goes: the page may answer before `ask` returns.
    askedAlone_ = owedCount() == 0;
    owed_.push_back(ticket);
    if (owed_.size() > owedTicketsKept) {
      // The oldest ticket gives way to a plain count: at 4097 owed, 4096 tickets and one untracked
      // keep owedCount() right.
      owed_.pop_front();
      ++owedUntracked_;
    }
    lock.unlock();
    const bool sent = ask(ticket);
    lock.lock();
    if (sent) continue;
    settle(ticket);  // never sent: the page owes nothing for it
    // While the lock was released, cancel() or close() may have ended this wait and called its
    // taker; popping now would end another request's.
    if (requests_.empty() || requests_.front().ticket != ticket) continue;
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

bool HandOver::settle(Ticket ticket) {
  auto it = std::find(owed_.begin(), owed_.end(), ticket);
  if (it == owed_.end()) return false;
  owed_.erase(it);
  return true;
}

void HandOver::cancel(Ticket ticket) {
  std::unique_lock lock(mutex_);
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    if (it->ticket != ticket) continue;
    // Only cancelling the front one frees the page's place. Its ticket stays in `owed_`, as the
    // page may still answer it.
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

std::optional<HandOver::Ticket> HandOver::claim(std::string_view type, std::string_view id,
                                                Unclaimed* why) {
  Unclaimed ignored;
  Unclaimed& reason = why ? *why : ignored;
  std::lock_guard lock(mutex_);
  const bool atPage = asked_ && !requests_.empty();
  if (!id.empty()) {
    Ticket ticket = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), ticket);
    // The whole id has to be a number already given out: "12x", 0 and anything above `next_` are
    // refused.
    if (ec != std::errc() || end != id.data() + id.size() || ticket == 0 || ticket > next_) {
      reason = Unclaimed::unknown;
      return std::nullopt;
    }
    if (atPage && requests_.front().ticket == ticket) {
      if (requests_.front().type != type) {
        reason = Unclaimed::unknown;  // no answer to it: it may still come
        return std::nullopt;
      }
      settle(ticket);
      reason = Unclaimed::none;
      return ticket;
    }
    settle(ticket);
    reason = Unclaimed::late;  // its request waits no more (or had its answer already)
    return std::nullopt;
  }
  // Without an id: the answer to one of the requests the page owes, which one unknown.
  const bool alone = askedAlone_ && owedCount() == 1;
  // Untracked debts are the oldest, so they are paid first. Example: 1 is sent and cancelled, then
  // 2 is sent while 1 is owed. Neither of two answers without an id reaches 2, since `askedAlone_`
  // stays false even when one debt is left.
  if (owedUntracked_ > 0) --owedUntracked_;
  else if (!owed_.empty()) owed_.pop_front();
  if (!atPage || !alone) {
    reason = atPage ? Unclaimed::unsure : Unclaimed::late;
    return std::nullopt;
  }
  if (requests_.front().type != type) {
    reason = Unclaimed::unknown;
    return std::nullopt;
  }
  reason = Unclaimed::none;
  return requests_.front().ticket;
}

bool HandOver::offer(Ticket ticket, std::string content, std::string* caller) {
  std::unique_lock lock(mutex_);
  // claim() leaves the request in line, so it may have been cancelled since.
  if (!asked_ || requests_.empty() || requests_.front().ticket != ticket) return false;
  if (caller) *caller = requests_.front().caller;
  Taker taker = std::move(requests_.front().taker);
  requests_.pop_front();
  asked_ = false;
  lock.unlock();
  taker(std::move(content));
  lock.lock();
  askNext(lock);
  return true;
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
