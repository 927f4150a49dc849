#pragma once
// WebSocket sessions of the page protocol, shared by both generations of the service: the
// session record `Api`, the registry that files it, and the handler that upgrades a request.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/api/Generation.h"
#include "app/api/HandOver.h"
#include "app/api/Order.h"
#include "app/api/Response.h"
#include "net/ByteBudget.h"
#include "net/Exchange.h"

namespace vy::api {

// The outgoing side of a session's connection.
class Connection {
 public:
  virtual ~Connection() = default;
  // Queues one text frame; frames go out whole and in the order queued. From any thread.
  virtual void write(std::string text) = 0;
  virtual bool isOpen() const = 0;
};

// One session. Its current order is read and replaced only by the session's reader.
class Api {
 public:
  Api(std::string sessionId, Order first, std::shared_ptr<const net::Request> request);

  const std::string SessionId;
  const std::shared_ptr<const net::Request> Req;
  Order order;
  // The viewers' downloads: paths of downloaded files ("download") and downloaded texts
  // ("downloadText"), one request at the page at a time.
  HandOver Downloads;

  // Sends a message to the page; false when the connection has closed.
  bool send(const Response& response);
  bool isOpen() const;

  void attach(std::weak_ptr<Connection> connection);
  // The connection has ended: waiting downloads end with nothing.
  void detach();

  // Writes the document to a temporary file and starts the viewer for the current order.
  void PrintOut(std::string_view bytes, const Generation& generation);

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<Connection> connection_;
};

// A generation's sessions by ID. Of a closed session only its ID stays, and only of the most
// recent closed ones ("ClosedSessionLimit", Limits.h), so that a page opening sessions in a loop
// does not grow the service. A call for a session forgotten so gets the same empty answer as one
// for a closed session.
class SessionRegistry {
 public:
  // Keeps the IDs of `closedKept` closed sessions; 0: as many as the settings file says.
  explicit SessionRegistry(size_t closedKept = 0) : closedKept_(closedKept) {}
  void add(const std::shared_ptr<Api>& api);
  // The session's connection has ended: its record is let go.
  void close(const std::string& sessionId);
  // The open session, a record of the ID alone for a closed one (nothing can be sent to it and
  // its queues are closed), or none.
  std::shared_ptr<Api> find(std::string_view sessionId) const;
  size_t size() const;
  std::vector<std::string> ids() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Api>> sessions_;
  std::unordered_set<std::string> closed_;
  std::deque<std::string> closedOrder_;  // the same IDs, oldest first
  size_t closedKept_;
};

// Upgrades the request to a WebSocket session of the generation and serves it until it ends.
// A request that is no WebSocket upgrade gets 400 (405 for a method other than GET).
void serveSession(const std::shared_ptr<net::Exchange>& exchange, const Generation& generation);

// The largest frame a page may send: a document arrives whole in one binary frame.
inline constexpr std::uint64_t maxFrameBytes = 512ull << 20;

// What all sessions of both generations together may hold of messages they are still
// receiving (taken at each frame's header) and of frames queued for their pages: "FrameBudget"
// in section [service] of the settings file, read at start, 1 GiB unless set. A
// frame that would pass it closes its session with 1009; the other sessions go on.
inline constexpr std::uint64_t defaultFrameBudget = 1ull << 30;
// A session holds a quarter of the budget: at least an order and a small document (64 KiB).
inline constexpr std::uint64_t minFrameBudget = 256 << 10;
net::ByteBudget& frameBudget();

}  // namespace vy::api
