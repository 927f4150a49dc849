#pragma once
// Hands downloaded content from a session's reader to the one action request waiting for it.
// Nothing is buffered: content that no request waits for is dropped, and a request that waits
// when the session ends is told so.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vy::api {

class HandOver {
 public:
  // Called once: with the content, or with nothing when the session has ended.
  using Taker = std::function<void(std::optional<std::string>)>;

  // Waits for the next content. After close(), the taker is called at once with nothing.
  void take(Taker taker);
  // Gives the content to the longest-waiting taker; false, and the content dropped, when none.
  bool offer(std::string content);
  // Ends every waiting taker with nothing.
  void close();

 private:
  std::mutex mutex_;
  std::deque<Taker> takers_;
  bool closed_ = false;
};

}  // namespace vy::api
