#pragma once
// A session's requests to its page (the viewers' downloads) and the page's answers. Several
// viewers of one session may ask at once: one request at a time is at the page, the others wait
// in line, and the next is sent when the last has its answer or stops waiting. A request goes
// to the page with its ticket as its "id", which the page's answer echoes; an answer names the
// request it answers so, and reaches no other. A page that echoes no id is taken at its word
// only while nothing else it was sent is unanswered: once a request's wait has run out at the
// page, its late answer cannot be told from the next one's, so answers without an id go to no
// request until every request sent has had one. Nothing is buffered: content that no request
// at the page waits for is dropped, and every request that waits when the session ends is told
// so.

#include <cstddef>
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

  // Why an answer goes to no request.
  enum class Unclaimed {
    none,     // it answers the request at the page
    late,     // its request's wait has ended
    unknown,  // it names no request sent to the page, or it is not of the request's type
    unsure,   // it names none, and the page owes answers to other requests too
  };

  // Lines up a request whose answer has type `type`, made by `caller`; the ticket names it for
  // cancel(). After close(), the taker is called at once with nothing. `ask` and the takers are
  // called on the caller's thread, never under the hand-over's lock.
  Ticket take(std::string type, Ask ask, Taker taker, std::string caller = {});
  // Ends that one wait with nothing, unless it has already ended; the request after it is sent.
  void cancel(Ticket ticket);
  // An answer of `type` has come, naming the request `id` (empty: none): the ticket of the
  // request at the page that it answers, or why none. Each answer is claimed once, whether it
  // is then offered or not.
  std::optional<Ticket> claim(std::string_view type, std::string_view id, Unclaimed* why = nullptr);
  // Gives the content to the request with this ticket when it still waits at the page, and
  // sends the next; false, and the content dropped, when it waits no more. `caller` gets the
  // request's caller.
  bool offer(Ticket ticket, std::string content, std::string* caller = nullptr);
  // Ends every waiting request with nothing.
  void close();

  // The most unanswered requests whose tickets are kept; the answers of older ones count as
  // owed without their tickets.
  static constexpr std::size_t owedTicketsKept = 4096;

 private:
  struct Request {
    Ticket ticket;
    std::string type;
    Ask ask;
    Taker taker;
    std::string caller;
  };
  // Sends the next request while none is at the page; the lock is let go around each `ask`.
  void askNext(std::unique_lock<std::mutex>& lock);
  // Takes the answer to `ticket` off the page's debts; false when it owed none.
  bool settle(Ticket ticket);
  std::size_t owedCount() const { return owed_.size() + owedUntracked_; }

  mutable std::mutex mutex_;
  std::deque<Request> requests_;  // the first is at the page once `asked_`
  bool asked_ = false;
  bool asking_ = false;  // a call is sending requests: it also sends those lined up meanwhile
  // The request at the page was sent while the page owed no other answer: an answer without
  // an id can be its.
  bool askedAlone_ = false;
  std::deque<Ticket> owed_;        // requests sent to the page and not answered, oldest first
  std::size_t owedUntracked_ = 0;  // and those beyond owedTicketsKept
  Ticket next_ = 0;
  bool closed_ = false;
};

}  // namespace vy::api
