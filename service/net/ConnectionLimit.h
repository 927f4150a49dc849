#pragma once
// How many connections the service's servers may hold open together. Each accepted connection
// holds a slot for as long as its socket lives, also after a protocol upgrade has taken the
// socket over. Safe for concurrent use.

#include <atomic>
#include <cstddef>
#include <memory>

namespace vy::net {

// Held by whatever owns the connection's socket; the slot is free again once the last copy
// is dropped.
using ConnectionSlot = std::shared_ptr<const void>;

class ConnectionLimit {
 public:
  explicit ConnectionLimit(std::size_t max);

  // A slot, or none when `max` connections are open.
  ConnectionSlot enter();
  // True for the first refusal since a connection was last let in: the one worth a log line.
  bool firstRefusal();

  std::size_t open() const;
  std::size_t max() const { return max_; }

 private:
  struct Count {
    std::atomic<std::size_t> open{0};
    std::atomic<bool> refusing{false};
  };
  const std::size_t max_;
  std::shared_ptr<Count> count_;
};

}  // namespace vy::net
