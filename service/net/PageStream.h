#pragma once
// The stream under a page's WebSocket session: gives first the bytes that the HTTP reader had
// already read past the upgrade request (a frame sent together with the request), then reads
// from the connection; every byte read passes through a FrameScanner, so that the WebSocket
// layer sees text messages as binary and the session asks here which ones were text, and so
// that each frame's bytes are held in the sessions' budget before the WebSocket layer reads
// them. A read whose bytes do not fit the budget fails with message_too_big.

#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "net/FrameScanner.h"

namespace vy::net {

template <class Next>
class PageStream {
 public:
  using executor_type = typename Next::executor_type;
  using next_layer_type = Next;

  PageStream(Next next, std::string readAhead)
      : next_(std::move(next)), readAhead_(std::move(readAhead)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }

  // The oldest message that the WebSocket layer has not yet delivered: whether it was text, and
  // its hold on the budget.
  FrameScanner::Message take() { return scanner_.take(); }
  // Frames are held in `budget` from their headers on (FrameScanner::holdIn).
  void holdIn(ByteBudget& budget, std::uint64_t messageLimit,
              std::function<void(std::uint64_t)> refused) {
    scanner_.holdIn(budget, messageLimit, std::move(refused));
  }
  void stopHolding() { scanner_.stopHolding(); }

  // What the page may still send once the service has sent its close, and for how long, when
  // it closes while the page is still sending (a message it refused): read and dropped (held
  // nowhere) until the page closes its side, so that closing does not reset a connection
  // whose page has not yet read the close. Other closes end as the WebSocket layer ends them.
  void dropOnClose(std::uint64_t bytes, std::chrono::steady_clock::duration wait) {
    dropBytes_ = bytes;
    dropWait_ = wait;
  }
  bool dropsOnClose() const { return dropBytes_ > 0; }

  // Reads and drops what arrives, within the bounds of dropOnClose, then closes the connection;
  // completes with no error.
  template <class Token>
  auto asyncDropUntilClosed(Token&& token) {
    return boost::asio::async_compose<Token, void(boost::beast::error_code)>(
        DropOp{*this, dropBytes_, nullptr}, token, next_);
  }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return boost::asio::async_compose<Token, void(boost::beast::error_code, size_t)>(
        ReadOp<MutableBuffers>{*this, buffers}, token, next_);
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  template <class MutableBuffers>
  struct ReadOp {
    PageStream& stream;
    MutableBuffers buffers;
    size_t readAhead = 0;
    bool started = false;

    template <class Self>
    void operator()(Self& self, boost::beast::error_code ec = {}, size_t n = 0) {
      if (!started) {
        started = true;
        auto& pending = stream.readAhead_;
        if (pending.empty()) return stream.next_.async_read_some(buffers, std::move(self));
        readAhead = boost::asio::buffer_copy(buffers, boost::asio::buffer(pending));
        pending.erase(0, readAhead);
        if (pending.empty()) pending.shrink_to_fit();
        // Completes later, as any read does, never inside the call that started it.
        return boost::asio::post(stream.next_.get_executor(), std::move(self));
      }
      if (readAhead) n = readAhead;
      for (auto buffer : boost::beast::buffers_range(boost::beast::buffers_prefix(n, buffers))) {
        if (!stream.scanner_.scan(static_cast<char*>(buffer.data()), buffer.size()))
          return self.complete(boost::beast::websocket::error::message_too_big, 0);
      }
      self.complete(ec, n);
    }
  };

  struct DropOp {
    PageStream& stream;
    std::uint64_t left;
    std::unique_ptr<char[]> buffer;

    template <class Self>
    void operator()(Self& self, boost::beast::error_code ec = {}, size_t n = 0) {
      auto& lowest = boost::beast::get_lowest_layer(stream.next_);
      if (!buffer) {
        buffer.reset(new char[dropChunk]);
        lowest.expires_after(stream.dropWait_);
        // A plain connection tells the page at once that nothing more comes.
        if constexpr (std::is_same_v<Next, std::decay_t<decltype(lowest)>>) {
          boost::beast::error_code ignored;
          lowest.socket().shutdown(boost::asio::socket_base::shutdown_send, ignored);
        }
      } else if (ec || n >= left) {
        lowest.close();
        return self.complete({});
      } else {
        left -= n;
      }
      stream.next_.async_read_some(boost::asio::buffer(buffer.get(), dropChunk), std::move(self));
    }
  };
  static constexpr size_t dropChunk = 16 << 10;

  Next next_;
  std::string readAhead_;
  FrameScanner scanner_;
  std::uint64_t dropBytes_ = 0;
  std::chrono::steady_clock::duration dropWait_{};
};

// Closing the WebSocket closes the connection beneath.
template <class Next>
void teardown(boost::beast::role_type role, PageStream<Next>& stream,
              boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

// After the WebSocket layer's close of a page that is still sending, what the page sends is
// dropped until it closes (PageStream::dropOnClose): the library's own teardown reads one piece
// of it at most and then closes, which resets the connection and loses the close on the
// page's side.
template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, PageStream<Next>& stream, Handler&& handler) {
  if (stream.dropsOnClose()) return stream.asyncDropUntilClosed(std::forward<Handler>(handler));
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace vy::net
