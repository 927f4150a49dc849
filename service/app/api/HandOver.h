#pragma once
// Hands downloaded content from a session's reader to the one action request waiting for it.
// Nothing is buffered: content that no request waits for is dropped, and a request that waits
// when the session ends is told so.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vy::api {

class HandOver {
 public:
  // Called once: with the content, or with nothing when the wait ends without it.
  using Taker = std::function<void(std::optional<std::string>)>;
  using Ticket = std::uint64_t;

  // Waits for the next content; the ticket names this wait for cancel(). After close(), the
  // taker is called at once with nothing.
  Ticket take(Taker taker);
  // Ends that one wait with nothing, unless it has already ended.
  void cancel(Ticket ticket);
  // Gives the content to the longest-waiting taker; false, and the content dropped, when none.
  bool offer(std::string content);
  // Whether a taker waits now.
  bool waiting() const;
  // Ends every waiting taker with nothing.
  void close();

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<Ticket, Taker>> takers_;
  Ticket next_ = 0;
  bool closed_ = false;
};

}  // namespace vy::api
