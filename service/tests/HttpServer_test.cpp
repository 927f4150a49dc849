/*
 * Runs a real HttpServer on a loopback port and checks what clients see on the wire: the order of
 * pipelined replies, handlers that fail or stay silent, WebSocket takeover, malformed requests and
 * path matching. The fixture adds test routes to a table built from app::Router(), listens on a
 * free port and then lets the server run on a thread of its own, while the test thread uses
 * blocking client sockets. Stopping the server has to come before joining that thread. A separate
 * test without the fixture replaces the thread starter to see how a refused thread ends the start.
 */
#include "net/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <poll.h>
#include <thread>

#include "app/app.h"
#include "net/PageStream.h"
#include "net/RouteTable.h"

namespace vy::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Echoes text frames until the client closes: the shape of a session that takes a connection
// over from the HTTP server (owned by a shared pointer, its I/O on the connection's strand).
template <class Stream>
class EchoSession : public std::enable_shared_from_this<EchoSession<Stream>> {
 public:
  // Beast passes these arguments on to the next layer, so the PageStream is built in place from
  // the connection and the bytes in readAhead.
  EchoSession(Stream stream, std::string readAhead)
      : ws_(std::move(stream), std::move(readAhead)) {}
  // The upgrade request has already been read by the HTTP server, so the handshake is given that
  // request instead of reading one from the stream.
  void start(Request request) {
    ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code ec) {
      if (!ec) self->read();
    });
  }

 private:
  // The pending handler holds a shared pointer to the session and is what keeps it alive. When a
  // read or write fails no new operation is started, the last pointer goes and the session ends
  // with its connection.
  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->ws_.text(true);
      // The write refers to the buffer's own memory, so the buffer is emptied only once the write
      // is done. Reads append to it: without consume, "a" followed by "b" would be echoed as "a"
      // and then "ab".
      self->ws_.async_write(self->buffer_.data(), [self](beast::error_code writeError, size_t) {
        self->buffer_.consume(self->buffer_.size());
        if (!writeError) self->read();
      });
    });
  }
  websocket::stream<PageStream<Stream>> ws_;
  beast::flat_buffer buffer_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto routes = std::make_shared<RouteTable>(*app::Router());
    // The handler returns at once and the reply comes 50 ms later from another thread; the
    // captured pointer keeps the exchange alive until then.
    routes->add("/later", [](const std::shared_ptr<Exchange>& exchange) {
      std::thread([exchange] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        exchange->reply(Status::ok, "later");
      }).detach();
    });
    routes->add("/now", [](const std::shared_ptr<Exchange>& exchange) {
      exchange->reply(Status::ok, "now");
    });
    routes->add("/silent", [](const std::shared_ptr<Exchange>&) {});
    routes->add("/throws",
                [](const std::shared_ptr<Exchange>&) { throw std::runtime_error("boom"); });
    routes->add("/echo", [](const std::shared_ptr<Exchange>& exchange) {
      exchange->takeOver(
          [](AnyStream stream, Request request, std::string readAhead, ConnectionSlot) {
            // The stream is a variant over the connection's possible types, so the visit creates
            // the session class for the type that is actually held.
            std::visit(
                [&](auto& s) {
                  using Stream = std::decay_t<decltype(s)>;
                  std::make_shared<EchoSession<Stream>>(std::move(s), std::move(readAhead))
                      ->start(std::move(request));
                },
                stream);
          });
    });
    server_ = std::make_unique<HttpServer>(
        [routes](const std::shared_ptr<Exchange>& exchange) { routes->serve(exchange); });
    // Port 0 lets the system choose a free port, which port() then tells. Listening before the
    // thread starts means a client can connect even if run() has not begun yet.
    ASSERT_FALSE(server_->listen(0));
    runner_ = std::thread([this] { server_->run(2); });
  }
  void TearDown() override {
    server_->stop();
    runner_.join();
  }

  tcp::socket connect() {
    tcp::socket socket(client_);
    socket.connect({asio::ip::address_v4::loopback(), server_->port()});
    return socket;
  }

  // Sends raw bytes and reads until `count` copies of `end` have arrived or the peer closes.
  std::string exchangeRaw(tcp::socket& socket, const std::string& bytes, const std::string& end,
                          int count = 1) {
    asio::write(socket, asio::buffer(bytes));
    std::string got;
    char buffer[4096];
    auto seen = [&] {
      int n = 0;
      // The search moves on by one character after a match, so overlapping copies of the end text
      // would count too.
      for (size_t pos = got.find(end); pos != std::string::npos; pos = got.find(end, pos + 1)) ++n;
      return n;
    };
    while (seen() < count) {
      pollfd ready{socket.native_handle(), POLLIN, 0};
      // After 5 seconds without data the loop ends and returns what has arrived, so the caller's
      // assertion fails with that text.
      if (::poll(&ready, 1, 5000) != 1) break;  // a test never hangs on a silent server
      beast::error_code ec;
      size_t n = socket.read_some(asio::buffer(buffer), ec);
      if (ec) break;
      got.append(buffer, n);
    }
    return got;
  }

  http::response<http::string_body> get(const std::string& target) {
    tcp::socket socket = connect();
    http::request<http::string_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "localhost");
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response;
  }

  // It is never run: it only serves to create the client sockets, whose calls all block.
  asio::io_context client_;
  std::unique_ptr<HttpServer> server_;
  std::thread runner_;
};

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrderEvenWhenTheFirstAnswersLater) {
  tcp::socket socket = connect();
  // Both requests leave in one write. Reading ends at the body "now", so "later" is in the text
  // only if it was sent first.
  std::string got = exchangeRaw(socket,
                                "GET /later HTTP/1.1\r\nHost: x\r\n\r\n"
                                "GET /now HTTP/1.1\r\nHost: x\r\n\r\n",
                                "\r\n\r\nnow");
  size_t later = got.find("\r\n\r\nlater"), now = got.find("\r\n\r\nnow");
  ASSERT_NE(later, std::string::npos) << got;
  ASSERT_NE(now, std::string::npos) << got;
  EXPECT_LT(later, now);
}

TEST_F(HttpServerTest, UnansweredAndFailingHandlersStillGetAReply) {
  auto silent = get("/silent");
  EXPECT_EQ(silent.result(), http::status::ok);
  EXPECT_EQ(silent.body(), "");
  EXPECT_EQ(get("/throws").result(), http::status::internal_server_error);
  EXPECT_EQ(get("/now").body(), "now");  // the server goes on
}

TEST_F(HttpServerTest, TakeOverHandsTheConnectionToAWebSocketSession) {
  websocket::stream<tcp::socket> ws(connect());
  ws.handshake("localhost", "/echo");
  ws.write(asio::buffer(std::string("hello")));
  beast::flat_buffer buffer;
  ws.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "hello");
  ws.close(websocket::close_code::normal);
}

TEST_F(HttpServerTest, ContinueIsSentBeforeTheBodyIsRead) {
  tcp::socket socket = connect();
  // Reading stops at the first blank line with the body still unsent, so the whole text must be
  // the interim reply and nothing else.
  std::string got = exchangeRaw(socket,
                                "POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                                "Content-Length: 5\r\n\r\n",
                                "\r\n\r\n");
  EXPECT_EQ(got, "HTTP/1.1 100 Continue\r\n\r\n");
  got = exchangeRaw(socket, "hello", "not found.");
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got;
}

TEST_F(HttpServerTest, HeadGetsTheLengthWithoutTheBody) {
  tcp::socket socket = connect();
  std::string got = exchangeRaw(
      socket, "HEAD / HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", "not found.");
  // The search starts at 1 to pass over the first status line. A body after the HEAD reply would
  // end the reading at its "not found.", before the GET reply is complete.
  size_t second = got.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << got;
  EXPECT_NE(got.substr(0, second).find("Content-Length: 10\r\n\r\n"), std::string::npos) << got;
  EXPECT_TRUE(got.ends_with("Content-Length: 10\r\n\r\nnot found.")) << got;
}

TEST_F(HttpServerTest, MalformedRequestsGet400AndTheConnectionCloses) {
  for (const char* request : {"GET nopath HTTP/1.1\r\nHost: x\r\n\r\n",
                              "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", "NOT A REQUEST\r\n\r\n"}) {
    tcp::socket socket = connect();
    // The end text does not occur in a reply, so reading goes on until the server closes the
    // connection or the wait runs out.
    std::string got = exchangeRaw(socket, request, "\x01never");  // read until closed
    EXPECT_TRUE(got.starts_with("HTTP/1.1 400 Bad Request\r\n")) << request << got;
  }
}

TEST_F(HttpServerTest, EscapedPathsMatchTheirRoutesAndAbsoluteTargetsTheirPaths) {
  EXPECT_EQ(get("/%6Eow").body(), "now");
  EXPECT_EQ(get("http://localhost:2070/now?x=1").body(), "now");
  // The path is cleaned from /a/../n%20w to /n%20w, and the client is sent there with the space
  // still escaped and the query kept.
  auto moved = get("/a/../n%20w?q=1");
  EXPECT_EQ(moved.result(), http::status::moved_permanently);
  EXPECT_EQ(moved[http::field::location], "/n%20w?q=1");
}

// The system may refuse a thread (too many processes for the user): the threads already
// started end, and the refusal is told rather than ending the process.
TEST(HttpServerThreadsTest, AThreadTheSystemRefusesEndsTheStartWithItsReason) {
  for (unsigned granted : {0u, 1u, 2u}) {
    HttpServer server(
        [](const std::shared_ptr<Exchange>& exchange) { exchange->reply(Status::ok, ""); });
    ASSERT_FALSE(server.listen(0));
    std::atomic<unsigned> started{0};
    server.setThreadStarter([&](std::function<void()> body) {
      // With 2 granted, the first two calls start real threads and the third throws, as
      // std::thread does when the system has none to give.
      if (started == granted)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::thread(std::move(body));
    });
    EXPECT_EQ(server.start(4), std::errc::resource_unavailable_try_again) << granted;
    EXPECT_EQ(started, granted);
    // run() with a count starts its threads the same way, and throws what was refused.
    EXPECT_THROW(server.run(4), std::system_error) << granted;
  }
}

}  // namespace
}  // namespace vy::net
