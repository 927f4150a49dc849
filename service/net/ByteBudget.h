#pragma once
// A number of bytes that many holders share, such as the frames that all page sessions
// together receive and queue. A budget may lie within a larger one (one session's part of what
// all sessions share): what it gives out is taken from both. Safe for concurrent use.

#include <atomic>
#include <cstdint>

namespace vy::net {

class ByteBudget {
 public:
  explicit ByteBudget(std::uint64_t limit, ByteBudget* within = nullptr)
      : limit_(limit), within_(within) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // What one holder has of the budget; given back when it is dropped.
  class Share {
   public:
    Share() = default;
    explicit Share(ByteBudget& budget) : budget_(&budget) {}
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    ~Share() { release(); }

    // Takes `bytes` more; false, with nothing taken, when they do not fit beside what all
    // holders have. A share of no budget takes anything.
    bool grow(std::uint64_t bytes);
    std::uint64_t bytes() const { return bytes_; }
    void release();

   private:
    ByteBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  std::uint64_t limit() const { return limit_; }
  // What all holders have together.
  std::uint64_t held() const { return held_.load(); }
  // What could still be taken now, here and in the budget this one lies within.
  std::uint64_t available() const;
  // What the holders of this budget could have together if they gave back what they hold: the
  // limit, or less while the budget this one lies within has less left for it.
  std::uint64_t reachable() const;

 private:
  bool take(std::uint64_t bytes);
  void give(std::uint64_t bytes);

  const std::uint64_t limit_;
  ByteBudget* const within_;
  std::atomic<std::uint64_t> held_{0};
};

}  // namespace vy::net
