#pragma once
// A session's requests to its page (the viewers' downloads) and the page's answers. The page's
// answer names only its type, never the request it answers, and several viewers of one session
// may ask at once: so one request at a time is at the page, the others wait in line, and the
// next is sent when the last has its answer or stops waiting. Each answer so reaches the
// request that asked. Nothing is buffered: content that no request at the page waits for is
// dropped, and every request that waits when the session ends is told so.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vy::api {

class HandOver {
 public:
  // Called once: with the content, or with nothing when the wait ends without it.
  using Taker = std::function<void(std::optional<std::string>)>;
  using Ticket = std::uint64_t;
  // Sends the request with this ticket to the page when its turn comes; false when it cannot
  // be sent (the page has left), which ends its wait with nothing.
  using Ask = std::function<bool(Ticket)>;

  // Lines up a request whose answer has type `type`; the ticket names it for cancel(). After
  // close(), the taker is called at once with nothing. `ask` and the takers are called on the
  // caller's thread, never under the hand-over's lock.
  Ticket take(std::string type, Ask ask, Taker taker);
  // Ends that one wait with nothing, unless it has already ended; the request after it is sent.
  void cancel(Ticket ticket);
  // Gives the content to the request at the page when it waits for an answer of `type`, and
  // sends the next; false, and the content dropped, when none.
  bool offer(std::string_view type, std::string content);
  // Whether the request at the page waits for an answer of `type` now.
  bool waiting(std::string_view type) const;
  // Ends every waiting request with nothing.
  void close();

 private:
  struct Request {
    Ticket ticket;
    std::string type;
    Ask ask;
    Taker taker;
  };
  // Sends the next request while none is at the page; the lock is let go around each `ask`.
  void askNext(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::deque<Request> requests_;  // the first is at the page once `asked_`
  bool asked_ = false;
  bool asking_ = false;  // a call is sending requests: it also sends those lined up meanwhile
  Ticket next_ = 0;
  bool closed_ = false;
};

}  // namespace vy::api
