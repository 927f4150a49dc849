#include "Api.h"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

#include "SettingsStore.h"
#include "app/aaa/aaa.h"
#include "app/api/Limits.h"
#include "app/api/Lister.h"
#include "app/api/PrintOut.h"
#include "app/api/SessionFiles.h"
#include "app/api/SessionId.h"
#include "app/common/Logger.h"
#include "app/z/z.h"
#include "net/PageStream.h"

namespace vy::api {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// A queued frame's own bookkeeping, held in the budget beside its bytes.
constexpr std::uint64_t queuedFrameCost = 64;
// One session holds at most this part of the budget (frames arriving and replies queued
// together), so that a session that stalls in the middle of a frame leaves the others room.
constexpr std::uint64_t sessionShareDivisor = 4;
// A close frame with status 1009 (message too big), for a page whose frame is cut off while it
// arrives, when the WebSocket layer can no longer send it.
constexpr unsigned char tooBigClose[] = {0x88, 0x02, 0x03, 0xF1};
// How long a page that is sent a close for passing the budget keeps its connection.
constexpr auto closeWait = std::chrono::seconds(5);
// What a page whose message was refused may send beyond that message after the service's close
// before its connection ends: its own close frame and a frame it began meanwhile.
constexpr std::uint64_t dropSlack = 64 << 10;

// The standard error stream gets the session's protocol trace, one whole line per call, with
// the page's bytes escaped.
void errorLine(std::string_view first, std::string_view second = {}) {
  common::traceLine(std::string(first) + std::string(second));
}

// Reads a page's frames in order and writes the service's messages from one outgoing queue,
// all on the strand of the connection it took over.
template <class Stream>
class WsSession final : public Connection, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Stream stream, std::string readAhead, Generation generation, net::ConnectionSlot slot)
      : held_(frameBudget().limit() / sessionShareDivisor, &frameBudget()),
        ws_(std::move(stream), std::move(readAhead)),
        generation_(generation),
        slot_(std::move(slot)) {}

  void start(net::Request request) {
    request_ = std::make_shared<const net::Request>(std::move(request));
    beast::get_lowest_layer(ws_).expires_never();
    ws_.read_message_max(maxFrameBytes);
    ws_.next_layer().holdIn(held_, maxFrameBytes, [this](std::uint64_t messageBytes) {
      // The WebSocket layer fails the connection with 1009 as it reads this frame's header.
      overBudget_ = true;
      // Its sender may go on with further frames of the message: a message is never larger
      // than the largest the session reads.
      ws_.next_layer().dropOnClose(maxFrameBytes + dropSlack, closeWait);
      limitPassed_ = limitPassed(messageBytes);
      ws_.read_message_max(std::max<std::uint64_t>(1, messageBytes - 1));
    });
    ws_.async_accept(*request_, [self = this->shared_from_this()](beast::error_code ec) {
      self->guarded([&] { self->onAccept(ec); });
    });
  }

  void write(std::string text) override {
    asio::post(ws_.get_executor(),
               [self = this->shared_from_this(), text = std::move(text)]() mutable {
                 self->guarded([&] {
                   if (!self->open_) return;
                   net::ByteBudget::Share held(self->held_);
                   if (!held.grow(text.size() + queuedFrameCost))
                     return self->closeOverBudget(text.size() + queuedFrameCost);
                   self->queue_.push_back({std::move(text), std::move(held)});
                   if (self->queue_.size() == 1) self->writeNext();
                 });
               });
  }

  bool isOpen() const override { return open_; }

 private:
  // No exception may leave a completion handler: it would end the service's I/O threads.
  template <class F>
  void guarded(F&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      common::logger().error(generation_.code(101), "session failed: ", e.what());
      finish();
    }
  }

  void onAccept(beast::error_code ec) {
    if (ec) return errorLine("upgrade: ", ec.message());
    std::string error;
    auto first = NewOrder(request_, std::nullopt, error);
    api_ = std::make_shared<Api>(newSessionId(), std::move(*first), request_);
    api_->attach(std::weak_ptr<Connection>(this->shared_from_this()));
    open_ = true;
    generation_.registry->add(api_);
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      self->guarded([&] { self->onRead(ec); });
    });
  }

  void onRead(beast::error_code ec) {
    // Closing: the WebSocket layer reads on until the page's close frame, or the wait ends.
    if (!open_) return;
    if (ec) {
      if (overBudget_)
        common::logger().warn(generation_.code(104), "a frame from the page passes ", limitPassed_,
                              ": session closed");
      errorLine("read: ", ec.message());
      if (overBudget_ && ec == websocket::error::message_too_big && queue_.empty())
        return closeCutOff();
      return finish();
    }
    // The message leaves the session's buffer, whose memory goes with it, and stays held in
    // the budget until it has been handled.
    auto message = ws_.next_layer().take();
    beast::flat_buffer received = std::move(buffer_);
    buffer_ = beast::flat_buffer();
    auto data = received.data();
    std::string_view bytes(static_cast<const char*>(data.data()), data.size());
    if (message.text) onText(bytes);
    else onBinary(bytes);
  }

  void onText(std::string_view text) {
    errorLine(z::Excerpt(text), " " + z::Excerpt((*request_)[http::field::origin]));
    if (text.size() > orderFrameLimit()) {
      // Read whole within the frame budget, and let go here: no session keeps more of an order.
      common::logger().warn(generation_.code(106), "an order of ", text.size(),
                            " bytes passes the limit of ", orderFrameLimit(), " bytes: ignored");
      errorLine("json error: ", "the frame passes the order limit");
      return read();
    }
    std::string error;
    auto order = NewOrder(request_, text, error);
    if (!order) {
      errorLine("json error: ", error);
      return read();
    }
    if (order->Type == "version") {
      Response reply;
      reply.Type = "version";
      reply.Version = aaa::version;
      api_->send(reply);
      return read();
    }
    if (order->Type == "papers" || order->Type == "printers") {
      // The lister runs off the strand; the next frame is read once the reply is queued.
      Generation generation = generation_;
      std::function<std::string()> query;
      if (order->Type == "papers")
        query = [index = order->Index, generation] {
          return GetPaperNamesToBytes(index, generation);
        };
      else query = [generation] { return GetPrinterNamesToBytes(generation); };
      askLister(std::move(query),
                [self = this->shared_from_this(), type = order->Type](std::string data) {
                  asio::post(self->ws_.get_executor(), [self, type, data = std::move(data)] {
                    self->guarded([&] {
                      if (!self->open_) return;  // the page left while the lister ran
                      Response reply;
                      reply.Type = type;
                      reply.Data = data;
                      self->api_->send(reply);
                      self->read();
                    });
                  });
                });
      return;
    }
    api_->order = std::move(*order);
    read();
  }

  void onBinary(std::string_view bytes) {
    Order& current = api_->order;
    if (current.Type == "download" || current.Type == "downloadText") {
      const std::string type = std::exchange(current.Type, std::string());
      handAnswer(type, current.Id, bytes);
    } else {
      api_->PrintOut(bytes, generation_);
      errorLine("Binary");
    }
    read();
  }

  // The page's answer goes to the request it answers, and to no other: an answer that came too
  // late, names no request sent, or cannot be told from another request's is dropped. No file
  // is written for an answer that nobody waits for, and none is left behind when the request
  // stopped waiting meanwhile.
  void handAnswer(const std::string& type, const std::string& id, std::string_view bytes) {
    const bool file = type == "download";
    HandOver::Unclaimed why = HandOver::Unclaimed::none;
    const std::optional<HandOver::Ticket> ticket = api_->Downloads.claim(type, id, &why);
    bool handed = false;
    if (ticket && file) {
      auto written = byteToTempFile(bytes, generation_, downloadFileMode);
      std::string viewer;
      handed = api_->Downloads.offer(*ticket, written ? written->path : "", &viewer);
      if (written) {
        if (handed) sessionFiles().handed(api_->SessionId, viewer, std::move(*written));
        else removeTempFile(*written);
      }
    } else if (ticket) {
      handed = api_->Downloads.offer(*ticket, std::string(bytes));
    }
    if (handed) return;
    const int site = generation_.code(file ? 102 : 103);
    switch (ticket ? HandOver::Unclaimed::late : why) {
      case HandOver::Unclaimed::late:
        common::logger().warn(site, "download answer dropped: its request waits no more");
        break;
      case HandOver::Unclaimed::unsure:
        common::logger().warn(site, "download answer without an id dropped: the page still owes ",
                              "answers to earlier requests");
        break;
      default: common::logger().warn(site, "download answer without a waiting request");
    }
  }

  void writeNext() {
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front().text),
                    [self = this->shared_from_this()](beast::error_code ec, size_t) {
                      self->guarded([&] {
                        if (ec) return self->queue_.clear();  // the next read notices the break
                        self->queue_.pop_front();
                        if (!self->queue_.empty()) self->writeNext();
                      });
                    });
  }

  // A frame for the page would pass the budget: the page does not read what it is sent. The
  // session ends with 1009 once the frame being written, if any, has gone out; a page that
  // does not answer the close in a few seconds loses the connection.
  void closeOverBudget(std::uint64_t frameBytes) {
    common::logger().warn(generation_.code(105), "frames queued for the page pass ",
                          limitPassed(frameBytes), ": session closed");
    if (queue_.size() > 1) queue_.erase(queue_.begin() + 1, queue_.end());
    ws_.next_layer().stopHolding();
    leave();
    ws_.async_close(websocket::close_code::too_big,
                    [self = this->shared_from_this()](beast::error_code) { self->finish(); });
    auto timer = std::make_shared<asio::steady_timer>(ws_.get_executor(), closeWait);
    timer->async_wait([self = this->shared_from_this(), timer](beast::error_code) {
      beast::get_lowest_layer(self->ws_).close();
    });
  }

  // The frame was cut off as it arrived, after the WebSocket layer had taken its header: the
  // layer has failed and sends nothing more, so the close goes out here. The page reads it
  // once it has sent the rest of its frame: what arrives until then is dropped (PageStream).
  void closeCutOff() {
    leave();
    ws_.next_layer().stopHolding();
    asio::async_write(ws_.next_layer().next_layer(), asio::buffer(tooBigClose),
                      [self = this->shared_from_this()](beast::error_code ec, size_t) {
                        self->guarded([&] {
                          if (ec) return self->finish();
                          self->ws_.next_layer().asyncDropUntilClosed(
                              [self](beast::error_code) { self->finish(); });
                        });
                      });
  }

  // Which limit a frame of `frameBytes` that did not fit passed: the session's own part of the
  // budget when the frame is larger than that part or the session had less room left in it
  // than all sessions had together; otherwise the budget that all sessions share.
  std::string limitPassed(std::uint64_t frameBytes) const {
    const std::uint64_t own = held_.limit(), held = held_.held();
    const std::uint64_t ownRoom = own > held ? own - held : 0;
    if (frameBytes > own || ownRoom < frameBudget().available())
      return "the session's limit of " + std::to_string(own) + " bytes (a quarter of FrameBudget)";
    return "FrameBudget of " + std::to_string(frameBudget().limit()) +
           " bytes (all sessions together)";
  }

  // The session is over for the registry and the viewer's calls; its frames go no further.
  void leave() {
    if (!open_.exchange(false) && !api_) return;
    if (api_) {
      generation_.registry->close(api_->SessionId);
      api_->detach();
      sessionFiles().sessionClosed(api_->SessionId);
    }
  }

  void finish() {
    leave();
    // The frame being written refers to its queue entry until the write ends, which closing
    // the socket makes it do at once.
    beast::get_lowest_layer(ws_).close();
    queue_.clear();
  }

  // Before the stream: the messages it holds give their bytes back to it.
  net::ByteBudget held_;
  websocket::stream<net::PageStream<Stream>> ws_;
  Generation generation_;
  net::ConnectionSlot slot_;
  std::shared_ptr<const net::Request> request_;
  std::shared_ptr<Api> api_;
  beast::flat_buffer buffer_;
  struct Outgoing {
    std::string text;
    net::ByteBudget::Share held;
  };
  std::deque<Outgoing> queue_;
  std::atomic<bool> open_{false};
  bool overBudget_ = false;  // a frame from the page did not fit the budget
  std::string limitPassed_;  // and the limit it passed, taken when it was refused
};

bool hasToken(std::string_view list, std::string_view token) {
  for (auto item : http::token_list(list))
    if (beast::iequals(item, token)) return true;
  return false;
}

}  // namespace

net::ByteBudget& frameBudget() {
  static net::ByteBudget budget([] {
    const SettingsStore::Number limit =
        SettingsStore().readNumber("service", "FrameBudget", defaultFrameBudget, minFrameBudget,
                                   SettingsStore::kLargestNumber);
    if (!limit.usable) common::logger().warn(10520101, limit.refusal);
    return limit.value;
  }());
  return budget;
}

Api::Api(std::string sessionId, Order first, std::shared_ptr<const net::Request> request)
    : SessionId(std::move(sessionId)), Req(std::move(request)), order(std::move(first)) {}

bool Api::send(const Response& response) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    connection = connection_.lock();
  }
  if (!connection || !connection->isOpen()) return false;
  connection->write(toJson(response));
  return true;
}

bool Api::isOpen() const {
  std::lock_guard lock(mutex_);
  auto connection = connection_.lock();
  return connection && connection->isOpen();
}

void Api::attach(std::weak_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  connection_ = std::move(connection);
}

void Api::detach() {
  {
    std::lock_guard lock(mutex_);
    connection_.reset();
  }
  Downloads.close();
}

void Api::PrintOut(std::string_view bytes, const Generation& generation) {
  auto file = byteToTempFile(bytes, generation);
  if (!file) return;  // logged; the document is dropped and the session goes on
  common::logger().debug("api.Order.Lang:", z::Excerpt(order.Lang));
  StartVYP(*file, bytes.size(), SessionId, order.BaseUrl, order.Lang == "ja", order.PrinterName,
           generation);
}

void SessionRegistry::add(const std::shared_ptr<Api>& api) {
  std::lock_guard lock(mutex_);
  sessions_[api->SessionId] = api;
}

void SessionRegistry::close(const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  if (!sessions_.erase(sessionId)) return;
  if (closedKept_ == 0) closedKept_ = closedSessionLimit();
  if (!closed_.insert(sessionId).second) return;
  closedOrder_.push_back(sessionId);
  while (closedOrder_.size() > closedKept_) {
    closed_.erase(closedOrder_.front());
    closedOrder_.pop_front();
  }
}

std::shared_ptr<Api> SessionRegistry::find(std::string_view sessionId) const {
  std::string id(sessionId);
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it != sessions_.end()) return it->second;
    if (!closed_.count(id)) return nullptr;
  }
  // A closed session is its ID alone: messages to it fail and downloads end at once.
  auto closed = std::make_shared<Api>(std::move(id), Order{}, nullptr);
  closed->detach();
  return closed;
}

size_t SessionRegistry::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size() + closed_.size();
}

std::vector<std::string> SessionRegistry::ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out(closedOrder_.begin(), closedOrder_.end());
  for (const auto& entry : sessions_) out.push_back(entry.first);
  return out;
}

void serveSession(const std::shared_ptr<net::Exchange>& exchange, const Generation& generation) {
  const auto& request = exchange->request();
  if (!hasToken(request[http::field::connection], "upgrade") ||
      !hasToken(request[http::field::upgrade], "websocket")) {
    errorLine("upgrade: ", "the request is no WebSocket upgrade");
    return exchange->reply(net::Status::bad_request, "Bad Request");
  }
  if (request.method() != http::verb::get) {
    errorLine("upgrade: ", "the request method is not GET");
    return exchange->reply(net::Status::method_not_allowed, "Method Not Allowed");
  }
  // The request would stay with the session for its life, and a body has no use in it.
  if (!request.body().empty() || request.chunked()) {
    errorLine("upgrade: ", "the request has a body");
    return exchange->reply(net::Status::bad_request, "Bad Request");
  }
  exchange->takeOver([generation](net::AnyStream stream, net::Request upgrade,
                                  std::string readAhead, net::ConnectionSlot slot) {
    std::visit(
        [&](auto& s) {
          using Stream = std::decay_t<decltype(s)>;
          std::make_shared<WsSession<Stream>>(std::move(s), std::move(readAhead), generation,
                                              std::move(slot))
              ->start(std::move(upgrade));
        },
        stream);
  });
}

}  // namespace vy::api
